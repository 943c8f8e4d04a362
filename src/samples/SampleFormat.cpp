#include "SampleFormat.h"

namespace
{
const char* channelLayoutText (int channels)
{
    switch (channels)
    {
        case 1:  return " - Mono";
        case 2:  return " - Stereo";
        default: return " - Multi tracks";
    }
}
} // namespace

juce::String formatInformationLine (const SampleFormat& format)
{
    return juce::String::formatted ("Sample:%dHz - Bits:%dbit - Loop:%d/%d",
                                    format.sampleRate,
                                    format.bitsPerSample,
                                    format.loopStart,
                                    format.loopEnd)
         + channelLayoutText (format.channels);
}
