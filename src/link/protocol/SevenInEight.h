#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>

// 7-in-8 packing: how 8-bit data travels in 7-bit SysEx data bytes. The bytes go in groups of up
// to seven; each group is sent as its bytes with the top bit cleared, followed by one byte that
// collects the top bits, the group's first byte in the highest used bit. A full group of seven
// becomes eight bytes; a last group of k bytes becomes k + 1.
namespace SevenInEight
{
inline constexpr std::size_t kGroupSize = 7;

constexpr std::size_t packedSize (std::size_t numBytes) noexcept
{
    return numBytes + (numBytes + kGroupSize - 1) / kGroupSize;
}

// Packs numBytes bytes into destination and returns packedSize (numBytes). Writes nothing and
// returns 0 when capacity is smaller than that.
std::size_t pack (const juce::uint8* data, std::size_t numBytes, juce::uint8* destination, std::size_t capacity) noexcept;

// Unpacks numPacked bytes into destination and returns the number of data bytes. Returns 0 when
// capacity is too small (nothing written) or when the input cannot be packed data: a byte with
// its top bit set, a top-bit byte with bits beyond its group, a last group of one byte (the
// groups before the fault may then have been written).
std::size_t unpack (const juce::uint8* packed, std::size_t numPacked, juce::uint8* destination, std::size_t capacity) noexcept;
} // namespace SevenInEight
