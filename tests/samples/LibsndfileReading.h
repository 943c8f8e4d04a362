#pragma once

#include <juce_core/juce_core.h>

#include <sndfile.h>

#include <vector>

// libsndfile's reading of a whole file into interleaved 32-bit integers: the second reader our
// WAV reader is checked against.
inline std::vector<int> readWithLibsndfile (const juce::String& path, SF_INFO& info)
{
    info = {};
    auto* file = sf_open (path.toRawUTF8(), SFM_READ, &info);

    if (file == nullptr)
        return {};

    std::vector<int> values (static_cast<std::size_t> (info.frames * info.channels));
    const auto framesRead = sf_readf_int (file, values.data(), info.frames);
    sf_close (file);
    values.resize (static_cast<std::size_t> (framesRead * info.channels));
    return values;
}
