/*
 * Checks how stored sample bytes become signed 24-bit values, one array per channel. Each row of a
 * table pairs a format and raw sample bytes with the values expected per channel; a parameterised
 * test wraps the bytes in a WAV image, has it read, and compares the arrays, the frame count and
 * the loop points. A separate test gives the same number in both byte orders from bytes written
 * out by hand.
 */
#include "ReadWave.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

// Sample values: every encoding the reader knows, turned into signed 24-bit values in 32 bits.
namespace
{
// Held in 64 bits because the sample builders take lists of 64-bit values. The two ends of the
// 32-bit range would show a scaling step that wraps or loses the sign.
constexpr std::int64_t int32Min = std::numeric_limits<std::int32_t>::min();
constexpr std::int64_t int32Max = std::numeric_limits<std::int32_t>::max();

struct DecodingCase
{
    const char* name;
    WaveFormatFields format;
    Bytes samples;
    // One inner list per channel, without the trailing silence. The test takes the channel count
    // from the outer size and the frame count from the first list, so a row needs at least one
    // list and all its lists must be equally long.
    std::vector<std::vector<std::int32_t>> expectedChannels;
};

WaveFormatFields fields (std::uint16_t tag, std::uint16_t channels, std::uint16_t bits)
{
    return { tag, channels, 44100, bits, 0 };
}

// The expected values come from moving each width to 24 bits. An 8-bit byte gives (byte - 128) *
// 65536, so 255 becomes 127 * 65536 = 8323072. A 16-bit value is multiplied by 256. A 32-bit value
// loses its low byte and rounds down, so 255 becomes 0 and -257 becomes -2. The rows with tag
// 0xFE02 store the high byte first.
std::vector<DecodingCase> decodingCases()
{
    return {
        { "EightBitIsUnsignedAroundHalfScale", fields (1, 1, 8), unsignedBytes ({ 0, 128, 255, 1 }),
          { { -8388608, 0, 8323072, -8323072 } } },
        { "EightBitIgnoresTheExtensibleTag", fields (0xFFFE, 1, 8), unsignedBytes ({ 129 }),
          { { 65536 } } },
        { "SixteenBitIsScaledBy256", fields (1, 1, 16), littleEndianSamples (2, { -32768, 32767, 0, 1, -1 }),
          { { -8388608, 8388352, 0, 256, -256 } } },
        { "TwentyFourBitIsTakenAsItIs", fields (1, 1, 24), littleEndianSamples (3, { -8388608, 8388607, 1, -1, 0x123456 }),
          { { -8388608, 8388607, 1, -1, 0x123456 } } },
        { "ThirtyTwoBitDropsItsLowestByte", fields (1, 1, 32), littleEndianSamples (4, { int32Min, int32Max, 256, 255, -1, -256, -257 }),
          { { -8388608, 8388607, 1, 0, -1, -1, -2 } } },
        { "BigEndianSixteenBit", fields (0xFE02, 1, 16), bigEndianSamples (2, { 0x1234, -32768, -1 }),
          { { 0x123400, -8388608, -256 } } },
        { "BigEndianTwentyFourBit", fields (0xFE02, 1, 24), bigEndianSamples (3, { 0x123456, -8388608, -1 }),
          { { 0x123456, -8388608, -1 } } },
        { "BigEndianThirtyTwoBit", fields (0xFE02, 1, 32), bigEndianSamples (4, { int32Min, 0x12345678 }),
          { { -8388608, 0x123456 } } },
        { "StereoFramesAreSplitFirstSampleToFirstArray", fields (1, 2, 16), littleEndianSamples (2, { 1, 2, 3, 4, -1, -2 }),
          { { 256, 768, -256 }, { 512, 1024, -512 } } },
        { "StereoEightBit", fields (1, 2, 8), unsignedBytes ({ 0, 255, 128, 129 }),
          { { -8388608, 0 }, { 8323072, 65536 } } },
        { "StereoBigEndianTwentyFourBit", fields (0xFE02, 2, 24), bigEndianSamples (3, { -8388608, 8388607, 0x010203, -2 }),
          { { -8388608, 0x010203 }, { 8388607, -2 } } },
    };
}

// Failures name the case instead of dumping its bytes.
void PrintTo (const DecodingCase& testCase, std::ostream* stream)
{
    *stream << testCase.name;
}

class WaveDecoding : public testing::TestWithParam<DecodingCase>
{
};

// gtest appends this to the test's name, so case names must be unique within the table and hold no
// spaces or punctuation.
std::string caseName (const testing::TestParamInfo<DecodingCase>& testInfo)
{
    return testInfo.param.name;
}
} // namespace

TEST_P (WaveDecoding, GivesSigned24BitValuesPerChannelFollowedByEightSilentFrames)
{
    const auto& testCase = GetParam();
    const auto numChannels = static_cast<int> (testCase.expectedChannels.size());
    const auto numFrames = static_cast<int> (testCase.expectedChannels[0].size());

    SampleInfo sample ("test.wav", "/waves/test.wav");
    ASSERT_EQ (readWaveBytes (sample, waveFile (testCase.format, testCase.samples)), WaveReadResult::read);

    ASSERT_EQ (sample.getNumChannelArrays(), numChannels);
    ASSERT_EQ (sample.getFrameCount(), numFrames + 8);

    for (int channel = 0; channel < numChannels; ++channel)
    {
        auto expected = testCase.expectedChannels[static_cast<std::size_t> (channel)];
        // The row lists the sound alone, so the silence is added here: four listed values become
        // twelve.
        expected.resize (expected.size() + 8, 0);
        EXPECT_EQ (channelValues (sample, channel, numFrames + 8), expected) << "channel " << channel;
    }

    // The loop lies inside the added silence: with four frames of sound, frames 4 to 11 are silent
    // and the loop points are 6 and 10.
    EXPECT_EQ (sample.getFormat().loopStart, numFrames + 2);
    EXPECT_EQ (sample.getFormat().loopEnd, numFrames + 6);
}

INSTANTIATE_TEST_SUITE_P (Encodings, WaveDecoding, testing::ValuesIn (decodingCases()), caseName);

TEST (WaveDecodingByteOrder, BigEndianBytes1234GiveWhatLittleEndianBytes3412Give)
{
    // Raw bytes instead of the big-endian and little-endian builders, so that a mistake in a
    // builder cannot hide the same mistake in the reader. Both files hold 0x1234, which times 256
    // is 0x123400.
    const auto bigEndianFile = waveFile (fields (0xFE02, 1, 16), unsignedBytes ({ 0x12, 0x34 }));
    const auto littleEndianFile = waveFile (fields (1, 1, 16), unsignedBytes ({ 0x34, 0x12 }));

    SampleInfo bigEndian ("a.wav", "/a.wav");
    SampleInfo littleEndian ("b.wav", "/b.wav");
    ASSERT_EQ (readWaveBytes (bigEndian, bigEndianFile), WaveReadResult::read);
    ASSERT_EQ (readWaveBytes (littleEndian, littleEndianFile), WaveReadResult::read);

    EXPECT_EQ (channelValues (bigEndian, 0, 1), std::vector<std::int32_t> { 0x123400 });
    EXPECT_EQ (channelValues (littleEndian, 0, 1), std::vector<std::int32_t> { 0x123400 });
}
