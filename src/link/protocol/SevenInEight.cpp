#include "SevenInEight.h"

namespace SevenInEight
{
namespace
{
// Packs one group of 1 to 7 bytes: shifting each top bit in from the right leaves the first
// byte's bit highest, in bit (count - 1).
inline void packGroup (const juce::uint8* data, std::size_t count, juce::uint8* destination) noexcept
{
    juce::uint8 topBits = 0;

    for (std::size_t i = 0; i < count; ++i)
    {
        destination[i] = (juce::uint8) (data[i] & 0x7F);
        topBits = (juce::uint8) ((topBits << 1) | (data[i] >> 7));
    }

    destination[count] = topBits;
}

inline bool unpackGroup (const juce::uint8* packed, std::size_t count, juce::uint8* destination) noexcept
{
    const auto topBits = packed[count];

    if ((topBits >> count) != 0)
        return false;

    for (std::size_t i = 0; i < count; ++i)
    {
        if (packed[i] >= 0x80)
            return false;

        const auto topBit = (juce::uint8) ((topBits >> (count - 1 - i)) & 1);
        destination[i] = (juce::uint8) (packed[i] | (topBit << 7));
    }

    return true;
}
} // namespace

std::size_t pack (const juce::uint8* data, std::size_t numBytes, juce::uint8* destination, std::size_t capacity) noexcept
{
    const auto size = packedSize (numBytes);

    if (capacity < size)
        return 0;

    for (std::size_t done = 0; done < numBytes; done += kGroupSize)
    {
        const auto count = juce::jmin (kGroupSize, numBytes - done);
        packGroup (data + done, count, destination);
        destination += count + 1;
    }

    return size;
}

std::size_t unpack (const juce::uint8* packed, std::size_t numPacked, juce::uint8* destination, std::size_t capacity) noexcept
{
    const auto lastGroupSize = numPacked % (kGroupSize + 1);

    // A group carries at least one data byte besides its top-bit byte.
    if (lastGroupSize == 1)
        return 0;

    const auto numBytes = numPacked - (numPacked + kGroupSize) / (kGroupSize + 1);

    if (capacity < numBytes)
        return 0;

    for (std::size_t read = 0, written = 0; read < numPacked;)
    {
        const auto count = juce::jmin (kGroupSize, numPacked - read - 1);

        if (! unpackGroup (packed + read, count, destination + written))
            return 0;

        read += count + 1;
        written += count;
    }

    return numBytes;
}
} // namespace SevenInEight
