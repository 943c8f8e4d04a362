#include "SysExProtocol.h"

#include "SevenInEight.h"

#include <algorithm>

namespace SysEx
{
namespace
{
static_assert (SevenInEight::packedSize (kChunkSize) == kPackedChunkSize);
static_assert (kDataChunkLength == 4689);
static_assert (kDataChunkLength <= kMessageBufferSize);

// Writes the header and the command byte; returns where the message goes on.
juce::uint8* writeHeader (juce::uint8* destination, juce::uint8 command) noexcept
{
    destination = std::copy (kHeader.begin(), kHeader.end(), destination);
    *destination++ = command;
    return destination;
}

juce::uint8 lowSevenBits (int value) noexcept
{
    return (juce::uint8) (value & 0x7F);
}
} // namespace

void writeWordAddress (juce::uint8* destination, juce::uint32 wordAddress) noexcept
{
    destination[0] = lowSevenBits ((int) (wordAddress >> 21));
    destination[1] = lowSevenBits ((int) (wordAddress >> 14));
    destination[2] = lowSevenBits ((int) (wordAddress >> 7));
    destination[3] = lowSevenBits ((int) wordAddress);
}

std::size_t writeIdentify (juce::uint8* destination, std::size_t capacity, int portNumber) noexcept
{
    if (capacity < kIdentifyLength || portNumber < 0 || portNumber > kHighestPortNumber)
        return 0;

    auto* end = writeHeader (destination, kIdentify);
    *end++ = (juce::uint8) portNumber;
    *end = kSysExEnd;
    return kIdentifyLength;
}

std::size_t writeFlashCheck (juce::uint8* destination, std::size_t capacity, int argument) noexcept
{
    if (capacity < kFlashCheckLength)
        return 0;

    auto* end = writeHeader (destination, kFlashCheck);
    *end++ = lowSevenBits (argument >> 7);
    *end++ = lowSevenBits (argument);
    *end = kSysExEnd;
    return kFlashCheckLength;
}

std::size_t writeBeginLoader (juce::uint8* destination, std::size_t capacity) noexcept
{
    if (capacity < kBeginLoaderLength)
        return 0;

    *writeHeader (destination, kBeginLoader) = kSysExEnd;
    return kBeginLoaderLength;
}

std::size_t writeBeginFlashWrite (juce::uint8* destination, std::size_t capacity, juce::uint32 wordAddress) noexcept
{
    if (capacity < kBeginFlashWriteLength)
        return 0;

    auto* end = writeHeader (destination, kBeginFlashWrite);
    writeWordAddress (end, wordAddress);
    end += 4;
    *end++ = kFlashWriteMode;
    *end = kSysExEnd;
    return kBeginFlashWriteLength;
}

std::size_t writeDataChunk (juce::uint8* destination, std::size_t capacity, const juce::uint8* chunk) noexcept
{
    if (capacity < kDataChunkLength)
        return 0;

    auto* end = writeHeader (destination, kDataChunk);
    end += SevenInEight::pack (chunk, kChunkSize, end, kPackedChunkSize);
    *end = kSysExEnd;
    return kDataChunkLength;
}

std::size_t writeEraseSector (juce::uint8* destination, std::size_t capacity, juce::uint32 wordAddress) noexcept
{
    if (capacity < kEraseSectorLength)
        return 0;

    auto* end = writeHeader (destination, kEraseSector);
    writeWordAddress (end, wordAddress);
    end += 4;
    *end = kSysExEnd;
    return kEraseSectorLength;
}
} // namespace SysEx
