#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <initializer_list>
#include <vector>

// Builds WAV files byte by byte for the reader's tests: a RIFF header followed by any chunks in
// any order, with sizes as declared or as wrong as a test needs. Each test makes the smallest
// file that shows its point.
using Bytes = std::vector<std::uint8_t>;

struct WaveFormatFields
{
    std::uint16_t formatTag = 1;
    std::uint16_t channels = 1;
    std::uint32_t sampleRate = 44100;
    std::uint16_t bitsPerSample = 16;
    int extensionBytes = 0;     // bytes of the format chunk beyond its 16
};

// The body of a "fmt " chunk: the 16 standard bytes (byte rate and block align filled in as a
// writer would) and `extensionBytes` zeros.
Bytes formatChunkBody (const WaveFormatFields& fields);

// Sample values as a data chunk holds them. Eight-bit samples are unsigned bytes; the others
// are two's complement with `bytesPerSample` bytes, least or most significant byte first.
Bytes unsignedBytes (std::initializer_list<int> values);
Bytes littleEndianSamples (int bytesPerSample, const std::vector<std::int64_t>& values);
Bytes bigEndianSamples (int bytesPerSample, const std::vector<std::int64_t>& values);

class WavFileBuilder final
{
public:
    // A chunk whose size field is its body's size, followed by a pad byte when that is odd.
    WavFileBuilder& chunk (const char* id, const Bytes& body);

    // A chunk whose size field says `declaredSize` whatever the body holds; no pad byte.
    WavFileBuilder& chunkDeclaring (const char* id, std::uint32_t declaredSize, const Bytes& body);

    // A chunk of odd size written without its pad byte, as some writers do.
    WavFileBuilder& unpaddedChunk (const char* id, const Bytes& body);

    WavFileBuilder& format (const WaveFormatFields& fields) { return chunk ("fmt ", formatChunkBody (fields)); }
    WavFileBuilder& data (const Bytes& samples) { return chunk ("data", samples); }

    // Replaces "RIFF" or "WAVE" in the file's first twelve bytes.
    WavFileBuilder& riffId (const char* id);
    WavFileBuilder& formType (const char* id);

    Bytes bytes() const;

    // Writes the file and returns its full path.
    juce::String writeTo (const juce::File& file) const;

private:
    juce::String riff { "RIFF" };
    juce::String wave { "WAVE" };
    Bytes chunks;
};

// The usual file: one format chunk and one data chunk.
Bytes waveFile (const WaveFormatFields& fields, const Bytes& samples);
