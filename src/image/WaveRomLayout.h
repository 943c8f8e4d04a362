#pragma once

#include <cstdint>

// The layout of a wave ROM image (rwtemp.rom): a header of 0x20000 bytes that holds one 64-byte
// slot per sample (a 48-byte table entry, then 16 bytes of 0xFF), fill bytes of 0xFF, and at its
// end a checksum, the entry count and a marker; then the sample data as 16-bit little-endian
// words. Addresses in the table count 16-bit words.
namespace WaveRomLayout
{
constexpr int headerSize = 0x20000;
constexpr int slotSize = 64;
constexpr int entrySize = 48;
constexpr int checksumOffset = 0x1FFFA;
constexpr int entryCountOffset = 0x1FFFC;
constexpr int markerOffset = 0x1FFFE;
constexpr std::uint16_t marker = 0x55AA;
constexpr std::uint8_t fillByte = 0xFF;

// Slots end before the checksum: 2047 × 64 = 131,008 bytes. The first slot is the silent sample.
constexpr int maxEntries = 2047;

// The programming job writes at most 0xC70000 words from its flash offset; a larger image would
// be cut short on the module.
constexpr std::int64_t maxImageBytes = 0xC70000LL * 2;

// The WaveStart the window and the command line use: the high half of the word address of the
// data area's first word on the module, where the programming job places the image.
constexpr const char* defaultWaveStartText = "0x502";

// The sum, modulo 65,536, of the little-endian words from the start of the header up to the
// checksum (table slots and fill alike; the count and the marker are not part of it).
std::uint16_t headerChecksum (const std::uint8_t* header) noexcept;
} // namespace WaveRomLayout
