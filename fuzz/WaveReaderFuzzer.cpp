#include "common/UserMessage.h"
#include "samples/SampleInfo.h"

#include <cstdlib>

// Feeds arbitrary bytes to the WAV reader from memory. Besides the sanitizers' findings, any
// input that leaves the record in a state its readers do not expect stops the run.
namespace
{
void require (bool condition)
{
    if (! condition)
        std::abort();
}

bool valuesAreZero (const std::int32_t* values, int count)
{
    for (int i = 0; i < count; ++i)
        if (values[i] != 0)
            return false;

    return true;
}

void checkReadSample (const SampleInfo& sample)
{
    const auto format = sample.getFormat();
    const auto numFrames = sample.getFrameCount() - 8;

    require (sample.isFormatSet());
    require (numFrames >= 0);
    require (format.channels == 1 || format.channels == 2);
    require (sample.getNumChannelArrays() == format.channels);
    require (format.loopStart == numFrames + 2 && format.loopEnd == numFrames + 6);

    for (int channel = 0; channel < format.channels; ++channel)
    {
        const auto* values = sample.getChannel (channel);

        for (int frame = 0; frame < numFrames; ++frame)
            require (values[frame] >= -8388608 && values[frame] <= 8388607);

        require (valuesAreZero (values + numFrames, 8));
    }
}

void checkRefusedSample (const SampleInfo& sample, int code)
{
    require (code == WaveReadResult::tooManyChannels || code == WaveReadResult::notUsable);
    require (! sample.isFormatSet());

    // Only an unknown byte order leaves data behind: zeros, eight more than the frame count.
    for (int channel = 0; channel < sample.getNumChannelArrays(); ++channel)
        require (valuesAreZero (sample.getChannel (channel), sample.getFrameCount() + 8));
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    static const UserMessageHandler previous = setUserMessageHandler ([] (const UserMessage&) {});
    juce::ignoreUnused (previous);

    juce::MemoryInputStream stream (data, size, false);
    SampleInfo sample ("fuzz.wav", "/fuzz/fuzz.wav");
    const auto code = sample.readWaveData (stream, "/fuzz/fuzz.wav");

    if (code == WaveReadResult::read)
        checkReadSample (sample);
    else
        checkRefusedSample (sample, code);

    return 0;
}
