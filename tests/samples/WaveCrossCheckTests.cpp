#include "LibsndfileReading.h"
#include "ReadWave.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

// Our reader against libsndfile on the same files: every standard PCM layout, with full-scale
// values at both ends, an odd-sized chunk (and so a pad byte) before the data, and a chunk
// behind it. libsndfile gives 32-bit integers; shifted into the 24-bit range they must equal ours.
namespace
{
struct Layout
{
    int bitsPerSample;
    int channels;
};

std::string layoutName (const testing::TestParamInfo<Layout>& testInfo)
{
    return std::to_string (testInfo.param.bitsPerSample) + "Bit" + (testInfo.param.channels == 1 ? "Mono" : "Stereo");
}

Bytes randomSamples (const Layout& layout, int numFrames)
{
    juce::Random random (layout.bitsPerSample * 10 + layout.channels);
    const auto bytesPerSample = layout.bitsPerSample / 8;
    const auto numValues = numFrames * layout.channels;

    if (bytesPerSample == 1)
    {
        Bytes bytes { 0, 255, 128, 127 };

        while (static_cast<int> (bytes.size()) < numValues)
            bytes.push_back (static_cast<std::uint8_t> (random.nextInt (256)));

        return bytes;
    }

    const std::int64_t largest = (std::int64_t (1) << (layout.bitsPerSample - 1)) - 1;
    std::vector<std::int64_t> values { -largest - 1, largest, 0, -1 };

    while (static_cast<int> (values.size()) < numValues)
        values.push_back (random.nextInt64() % (largest + 1));

    return littleEndianSamples (bytesPerSample, values);
}

void PrintTo (const Layout& layout, std::ostream* stream)
{
    *stream << layout.bitsPerSample << "-bit, " << layout.channels << " channel(s)";
}

class WaveCrossCheck : public testing::TestWithParam<Layout>
{
};
} // namespace

TEST_P (WaveCrossCheck, DecodedValuesEqualLibsndfilesInThe24BitRange)
{
    const auto layout = GetParam();
    // Enough frames for the larger layouts to span several of the reader's 64 KB blocks, and
    // odd, so that 8-bit mono data needs a pad byte.
    constexpr int numFrames = 30011;
    const WaveFormatFields fields { 1, static_cast<std::uint16_t> (layout.channels), 44100,
                                    static_cast<std::uint16_t> (layout.bitsPerSample), 0 };

    TemporaryFolder folder;
    const auto path = WavFileBuilder().format (fields)
                                      .chunk ("JUNK", Bytes (5, 0))
                                      .data (randomSamples (layout, numFrames))
                                      .chunk ("JUNK", Bytes (6, 0))
                                      .writeTo (folder / "cross.wav");

    SampleInfo ours ("cross.wav", path);
    ASSERT_EQ (ours.readWaveFile (path), WaveReadResult::read);

    SF_INFO info;
    const auto theirs = readWithLibsndfile (path, info);
    ASSERT_EQ (info.frames, numFrames) << sf_strerror (nullptr);
    ASSERT_EQ (info.channels, layout.channels);
    ASSERT_EQ (ours.getFrameCount(), numFrames + 8);
    ASSERT_EQ (ours.getNumChannelArrays(), layout.channels);

    int mismatches = 0;

    for (int frame = 0; frame < numFrames; ++frame)
    {
        for (int channel = 0; channel < layout.channels; ++channel)
        {
            const auto expected = theirs[static_cast<std::size_t> (frame * layout.channels + channel)] / 256;
            const auto actual = ours.getChannel (channel)[frame];

            if (actual != expected && ++mismatches <= 5)
                ADD_FAILURE() << "frame " << frame << " channel " << channel << ": ours " << actual << ", libsndfile " << expected;
        }
    }

    EXPECT_EQ (mismatches, 0);
}

INSTANTIATE_TEST_SUITE_P (StandardPcm, WaveCrossCheck,
                          testing::Values (Layout { 8, 1 }, Layout { 8, 2 }, Layout { 16, 1 },
                                           Layout { 16, 2 }, Layout { 24, 1 }, Layout { 24, 2 }),
                          layoutName);
