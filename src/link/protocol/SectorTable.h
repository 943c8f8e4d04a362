#pragma once

#include <juce_core/juce_core.h>

#include <vector>

// The module's flash sectors, as the loader image describes them, and the arithmetic of a write:
// which sectors to erase and how many bytes to write. Pure functions, so that every rounding rule
// can be checked without a module.
struct FlashSector
{
    juce::int64 start = 0;  // byte offset from the beginning of the flash
    juce::int64 size = 0;   // bytes
};

// Where the loader image keeps its sector map: entries of a 16-bit little-endian size in KiB and
// a 16-bit little-endian count, ending with the first entry whose count is 0.
inline constexpr std::size_t kSectorMapOffset = 16;
inline constexpr std::size_t kSectorMapEntrySize = 4;

// One entry per sector, in map order, each starting where the previous one ends; empty when the
// map describes no sector. Reading stops at the end of the image.
std::vector<FlashSector> readSectorTable (const void* loaderImage, std::size_t size);

// The index of the sector that starts at this byte offset, or -1.
int findSectorStartingAt (const std::vector<FlashSector>& sectors, juce::int64 byteOffset);

// What a write asks for, all in bytes.
struct WriteRequest
{
    juce::int64 flashOffset = 0;      // must be the start of a sector
    juce::int64 baseAddress = 0;      // page × 128 KiB + flash offset: where the data goes
    juce::int64 fileOffset = 0;       // where in the file the data begins
    juce::int64 fileSize = 0;
    juce::int64 requestedLength = 0;  // 0: everything from the file offset on
};

struct WritePlan
{
    enum class Result
    {
        notSectorStart,   // the flash offset starts no sector; nothing is erased
        nothingToErase,   // the range covers no sector, or there is nothing to write
        erase             // erase sectors [firstSector, endSector), then write writeLength bytes
    };

    Result result = Result::notSectorStart;
    int firstSector = 0;
    int endSector = 0;
    juce::int64 writeLength = 0;

    // The range in bytes that the erased sectors cover: from the base address to here.
    juce::int64 endAddress = 0;

    // Notices on the way, reported in this order.
    bool lengthBeyondFile = false;     // more was asked for than the file holds after its offset
    bool rangeShortened = false;       // the range ended beyond the last sector
    bool writeLengthChanged = false;   // the write length differs from the one asked for
};

// Rounds the range up to whole sectors for erasing, while the write length never exceeds the data
// the file holds after its offset.
WritePlan planWriteRange (const std::vector<FlashSector>& sectors, const WriteRequest& request);
