#include "LibsndfileReading.h"
#include "ReadWave.h"
#include "support/TemporaryFolder.h"
#include "support/UserMessageRecorder.h"

#include <gtest/gtest.h>

// WAV files as other programs write them, each read by our reader and by libsndfile: the values
// must agree (libsndfile's 32-bit integers shifted into our 24-bit range) and no frame may be
// lost or invented. A walk that misses a chunk by one byte shows here as silence where the
// user's sound was.
namespace
{
const WaveFormatFields mono16 { 1, 1, 44100, 16, 0 };

// Distinct, non-zero values, so that a shifted or missed data chunk cannot pass.
std::vector<std::int64_t> ramp (int count, std::int64_t step, std::int64_t first)
{
    std::vector<std::int64_t> values;

    for (int i = 0; i < count; ++i)
        values.push_back (first + i * step);

    return values;
}

// Our reading of `path` against libsndfile's reading of `referencePath` (the same file, or its
// standard twin).
void expectSameAsLibsndfile (const juce::String& path, const juce::String& referencePath)
{
    UserMessageRecorder messages;
    SampleInfo ours ("layout.wav", path);
    ASSERT_EQ (ours.readWaveFile (path), WaveReadResult::read);
    EXPECT_TRUE (messages.messages.empty());

    SF_INFO info;
    const auto theirs = readWithLibsndfile (referencePath, info);
    ASSERT_GT (info.frames, 0) << "libsndfile reads it: " << sf_strerror (nullptr);
    ASSERT_EQ (ours.getFrameCount(), info.frames + 8);
    ASSERT_EQ (ours.getNumChannelArrays(), info.channels);

    int mismatches = 0;

    for (int frame = 0; frame < info.frames; ++frame)
    {
        for (int channel = 0; channel < info.channels; ++channel)
        {
            const auto expected = theirs[static_cast<std::size_t> (frame * info.channels + channel)] / 256;
            const auto actual = ours.getChannel (channel)[frame];

            if (actual != expected && ++mismatches <= 5)
                ADD_FAILURE() << "frame " << frame << " channel " << channel << ": ours " << actual << ", libsndfile " << expected;
        }
    }

    EXPECT_EQ (mismatches, 0);
}

// A file as some program writes it, and the same chunks as RIFF says to write them. libsndfile
// refuses a file whose odd-sized chunk lacks its pad byte ("No 'data' chunk marker"), so such a
// file is checked against libsndfile's reading of its standard twin.
struct HandMadeLayout
{
    const char* name;
    Bytes file;
    Bytes standardTwin;
};

std::vector<HandMadeLayout> handMadeLayouts()
{
    const auto threeFrames = littleEndianSamples (2, { 1000, -2000, 3000 });
    const auto fiftyFrames = littleEndianSamples (2, ramp (50, 7, -100));
    const Bytes oddBody (5, 0x41);
    const Bytes twelveBit = littleEndianSamples (2, ramp (9, 16 * 37, -16 * 150));
    const Bytes twentyBit = littleEndianSamples (3, ramp (14, 16 * 4099, -16 * 30000));

    const auto asWritten = [] (const char* name, Bytes file) { return HandMadeLayout { name, file, file }; };

    return {
        { "OddChunkAfterFormatWithoutItsPadByte",
          WavFileBuilder().format (mono16).unpaddedChunk ("LIST", oddBody).data (threeFrames).bytes(),
          WavFileBuilder().format (mono16).chunk ("LIST", oddBody).data (threeFrames).bytes() },
        // 100 data bytes: the size's low byte is 'd', so the padded position reads "atad".
        { "OddChunkAfterFormatWithoutItsPadByteBeforeDataOfPrintableSize",
          WavFileBuilder().format (mono16).unpaddedChunk ("LIST", oddBody).data (fiftyFrames).bytes(),
          WavFileBuilder().format (mono16).chunk ("LIST", oddBody).data (fiftyFrames).bytes() },
        { "UnpaddedOddChunkBeforeFormat",
          WavFileBuilder().unpaddedChunk ("JUNK", oddBody).format (mono16).data (threeFrames).bytes(),
          WavFileBuilder().chunk ("JUNK", oddBody).format (mono16).data (threeFrames).bytes() },
        asWritten ("OddSizedFormatChunkWithItsPadByte", WavFileBuilder().format ({ 1, 1, 44100, 16, 1 }).data (threeFrames).bytes()),
        asWritten ("PaddedOddChunkBeforeFormat", WavFileBuilder().chunk ("JUNK", oddBody).format (mono16).data (threeFrames).bytes()),
        // Samples of 12 and 20 bits fill whole bytes, left-justified: the low 4 bits are zero.
        asWritten ("TwelveBitMonoInSixteenBitWords", WavFileBuilder().format ({ 1, 1, 22050, 12, 0 }).data (twelveBit).bytes()),
        asWritten ("TwentyBitStereoInTwentyFourBitWords", WavFileBuilder().format ({ 1, 2, 48000, 20, 0 }).data (twentyBit).bytes()),
    };
}

void PrintTo (const HandMadeLayout& layout, std::ostream* stream)
{
    *stream << layout.name;
}

class HandMadeLayouts : public testing::TestWithParam<HandMadeLayout>
{
};

std::string handMadeName (const testing::TestParamInfo<HandMadeLayout>& info)
{
    return info.param.name;
}

struct SoxLayout
{
    const char* name;
    const char* options;   // sox's output options
};

void PrintTo (const SoxLayout& layout, std::ostream* stream)
{
    *stream << layout.name;
}

class SoxWrittenFiles : public testing::TestWithParam<SoxLayout>
{
};

std::string soxName (const testing::TestParamInfo<SoxLayout>& info)
{
    return info.param.name;
}
} // namespace

TEST_P (HandMadeLayouts, ReadAsLibsndfileReadsThem)
{
    TemporaryFolder folder;
    const auto path = (folder / "layout.wav").getFullPathName();
    const auto twin = (folder / "twin.wav").getFullPathName();
    ASSERT_TRUE (juce::File (path).replaceWithData (GetParam().file.data(), GetParam().file.size()));
    ASSERT_TRUE (juce::File (twin).replaceWithData (GetParam().standardTwin.data(), GetParam().standardTwin.size()));

    expectSameAsLibsndfile (path, twin);
}

INSTANTIATE_TEST_SUITE_P (WaveLayouts, HandMadeLayouts, testing::ValuesIn (handMadeLayouts()), handMadeName);

TEST (TwelveAndTwentyBitFiles, KeepTheirBitDepthInTheFormat)
{
    for (const auto bits : { 12, 20 })
    {
        SCOPED_TRACE (bits);
        const auto file = WavFileBuilder().format ({ 1, 1, 44100, (std::uint16_t) bits, 0 })
                                          .data (littleEndianSamples ((bits + 7) / 8, { 16, 32, 48 })).bytes();
        SampleInfo sample ("bits.wav", "/bits.wav");

        ASSERT_EQ (readWaveBytes (sample, file), WaveReadResult::read);
        EXPECT_EQ (sample.getFormat().bitsPerSample, bits);
        EXPECT_EQ (sample.getFrameCount(), 3 + 8);
    }
}

TEST_P (SoxWrittenFiles, ReadAsLibsndfileReadsThem)
{
    TemporaryFolder folder;
    const auto path = (folder / "sox.wav").getFullPathName();

    // An odd number of frames (441), so that 8-bit mono data ends with a pad byte.
    const auto command = juce::String ("sox -V1 -n ") + GetParam().options + " \"" + path + "\" synth 0.01 sine 440";
    ASSERT_EQ (std::system (command.toRawUTF8()), 0) << command << " (sox comes with the test packages)";

    expectSameAsLibsndfile (path, path);
}

INSTANTIATE_TEST_SUITE_P (WaveLayouts, SoxWrittenFiles,
                          testing::Values (SoxLayout { "EightBitMono", "-r 44100 -b 8 -c 1" },
                                           SoxLayout { "SixteenBitStereo", "-r 48000 -b 16 -c 2" },
                                           SoxLayout { "TwentyFourBitStereoPcm", "-r 96000 -b 24 -c 2 -t wavpcm" },
                                           SoxLayout { "SixteenBitMonoAt8000Hz", "-r 8000 -b 16 -c 1" }),
                          soxName);
