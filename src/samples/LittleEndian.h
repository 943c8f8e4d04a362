#pragma once

#include <cstdint>

// Little-endian fields of RIFF files, read and written byte by byte at their offsets, so that no
// struct layout, alignment or host byte order ever decides what a field holds.
namespace LittleEndian
{
inline std::uint16_t readUInt16 (const std::uint8_t* bytes) noexcept
{
    return static_cast<std::uint16_t> (bytes[0] | (bytes[1] << 8));
}

inline std::uint32_t readUInt32 (const std::uint8_t* bytes) noexcept
{
    return static_cast<std::uint32_t> (bytes[0])
         | (static_cast<std::uint32_t> (bytes[1]) << 8)
         | (static_cast<std::uint32_t> (bytes[2]) << 16)
         | (static_cast<std::uint32_t> (bytes[3]) << 24);
}

inline void writeUInt16 (std::uint8_t* bytes, std::uint16_t value) noexcept
{
    bytes[0] = static_cast<std::uint8_t> (value & 0xff);
    bytes[1] = static_cast<std::uint8_t> (value >> 8);
}

inline void writeUInt32 (std::uint8_t* bytes, std::uint32_t value) noexcept
{
    for (int i = 0; i < 4; ++i)
        bytes[i] = static_cast<std::uint8_t> ((value >> (8 * i)) & 0xff);
}
} // namespace LittleEndian
