#include "samples/SampleFormat.h"

#include <gtest/gtest.h>

TEST (FormatInformationLine, NamesRateBitsLoopAndChannelLayout)
{
    struct Case
    {
        SampleFormat format;
        const char* expected;
    };

    const Case cases[] = {
        { { "a", "/a", 44100, 16, 1002, 1006, 1 }, "Sample:44100Hz - Bits:16bit - Loop:1002/1006 - Mono" },
        { { "b", "/b", 48000, 24, 22052, 22056, 2 }, "Sample:48000Hz - Bits:24bit - Loop:22052/22056 - Stereo" },
        { {}, "Sample:0Hz - Bits:0bit - Loop:0/0 - Multi tracks" },
        { { "c", "/c", 8000, 8, 10, 14, 3 }, "Sample:8000Hz - Bits:8bit - Loop:10/14 - Multi tracks" },
        { { "d", "/d", -1, 32, 2, 6, -2 }, "Sample:-1Hz - Bits:32bit - Loop:2/6 - Multi tracks" },
    };

    for (const auto& testCase : cases)
        EXPECT_EQ (formatInformationLine (testCase.format), testCase.expected);
}
