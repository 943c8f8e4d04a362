#pragma once

#include <juce_core/juce_core.h>

// What the table shows and the image builder uses of one listed file. All zero and empty until
// the file has been read; a file that could not be read keeps it that way.
struct SampleFormat
{
    juce::String name;
    juce::String path;
    int sampleRate = 0;
    int bitsPerSample = 0;
    int loopStart = 0;      // in frames from the first frame
    int loopEnd = 0;        // in frames from the first frame
    int channels = 0;
};

// The information line of the sample table, e.g. "Sample:44100Hz - Bits:16bit - Loop:1002/1006 -
// Mono". Anything other than one or two channels reads " - Multi tracks", which in practice marks
// a file whose read failed.
juce::String formatInformationLine (const SampleFormat& format);
