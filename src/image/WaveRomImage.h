#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <vector>

// Reads back the header of a wave ROM image: what `wavtransfer inspect` shows and what tests
// compare against.
struct InspectedEntry
{
    juce::String name;
    int pitch = 0;
    std::uint32_t startAddress = 0;
    std::uint32_t loopStartAddress = 0;
    std::uint32_t loopEndAddress = 0;
    int durationSeconds = 0;
};

struct InspectedImage
{
    bool valid = false;
    juce::String problem;            // why the image is not valid
    std::int64_t fileSize = 0;
    int entryCount = 0;
    std::uint16_t marker = 0;
    std::uint16_t storedChecksum = 0;
    std::uint16_t computedChecksum = 0;
    std::vector<InspectedEntry> entries;
};

// Inspects an image held in memory (at least its header; fileSize is the whole file's size).
InspectedImage inspectWaveRomImage (const std::uint8_t* bytes, size_t numBytes, std::int64_t fileSize);

InspectedImage inspectWaveRomFile (const juce::File& file);
