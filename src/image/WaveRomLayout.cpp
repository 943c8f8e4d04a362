/*
 * Adds up an image header's 16-bit words to give its checksum.
 */
#include "WaveRomLayout.h"

namespace WaveRomLayout
{
std::uint16_t headerChecksum (const std::uint8_t* header) noexcept
{
    // Cannot overflow: 65,533 words of at most 0xFFFF stay below 2^32.
    std::uint32_t sum = 0;

    for (int offset = 0; offset < checksumOffset; offset += 2)
        sum += static_cast<std::uint32_t> (header[offset] | (header[offset + 1] << 8));

    return static_cast<std::uint16_t> (sum & 0xFFFF);
}
} // namespace WaveRomLayout
