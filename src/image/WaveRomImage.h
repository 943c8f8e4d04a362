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
    int durationSeconds = 0;         // as stored: whole seconds plus one

    // Of a valid image: the words the sample holds (its 8 silent ones included), and the sample
    // rate its pitch stands for (0 where the pitch stands for no real rate): the length in
    // seconds to a tenth, which the stored duration does not give.
    std::int64_t frameCount = 0;
    double sampleRate = 0.0;
    double getSeconds() const noexcept { return sampleRate > 0.0 ? (double) frameCount / sampleRate : 0.0; }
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

// Inspects an image held in memory (at least its header; fileSize is the whole file's size). An
// image is valid when its marker and checksum hold, its count fits the table (at least the silent
// sample, entries up to the count and empty slots after it), and its data area matches the
// table: whole words, the entries in order, and room for the last sample as its start, its
// duration and its loop end (2 words after which every sample this program packs ends) describe it.
InspectedImage inspectWaveRomImage (const std::uint8_t* bytes, size_t numBytes, std::int64_t fileSize);

// The same, of the image a stream holds from its start, its length taken for the file's size. The
// header is taken in one read, so the stream must gather a read that the file system hands out in
// pieces, as RegularFile's streams do. inspectWaveRomFile opens regular files only.
InspectedImage inspectWaveRomStream (juce::InputStream& in);
InspectedImage inspectWaveRomFile (const juce::File& file);

// Why the file cannot be programmed into the module: not a valid image, or larger than the
// module's wave area. Empty when it can be.
juce::String findProgrammingProblem (const juce::File& file);
