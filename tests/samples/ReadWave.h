#pragma once

#include "support/WavFileBuilder.h"
#include "samples/SampleInfo.h"

#include <vector>

// The reader run over bytes in memory, as the fuzzer does; `path` only appears in messages.
inline int readWaveBytes (SampleInfo& sample, const Bytes& bytes, const juce::String& path = "/waves/test.wav")
{
    juce::MemoryInputStream stream (bytes.data(), bytes.size(), false);
    return sample.readWaveData (stream, path);
}

// The first `count` values of one channel array of a record.
inline std::vector<std::int32_t> channelValues (const SampleInfo& sample, int channel, int count)
{
    const auto* values = sample.getChannel (channel);
    return values == nullptr ? std::vector<std::int32_t>() : std::vector<std::int32_t> (values, values + count);
}
