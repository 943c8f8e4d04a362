#pragma once

#include <cstdint>

// The byte order of the sample values in a data chunk (format tag 1 or 0xFE02).
enum class SampleByteOrder
{
    leastSignificantFirst,
    mostSignificantFirst
};

// Converts `numFrames` interleaved frames of `numChannels` samples, `bytesPerSample` bytes each
// (1 to 4), into signed 24-bit values held in 32 bits, the first sample of each frame going to
// channels[0], the second to channels[1] and so on. One-byte samples are unsigned (the byte order
// does not apply), two-byte samples are scaled by 256, three-byte samples taken as they are, and
// four-byte samples scaled down to 24 bits by dropping their lowest byte. `source` must hold
// numFrames * numChannels * bytesPerSample bytes, each channel array numFrames values.
void decodeInterleavedSamples (const std::uint8_t* source,
                               int numFrames,
                               int numChannels,
                               int bytesPerSample,
                               SampleByteOrder order,
                               std::int32_t* const* channels) noexcept;
