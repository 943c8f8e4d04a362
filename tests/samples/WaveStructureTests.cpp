/*
 * Runs tables of hand-built WAV images, some acceptable and some to be refused, through the reader
 * and checks the result code, the frame count, the user message and the state left in the sample
 * object. Each table row goes through two parameterised tests: one reads the bytes directly, the
 * other writes them to a temporary file and compares a whole read with a format-only read. The
 * single tests at the end check actual sample values where a frame count alone would not tell
 * which data was used.
 */
#include "ReadWave.h"
#include "support/TemporaryFolder.h"
#include "support/UserMessageRecorder.h"

#include <gtest/gtest.h>

// The file's structure: the chunk walk, what is refused with which code, and where the data
// comes from. Most files carry three 16-bit mono frames, so that a wrong step shows as a wrong
// frame count.
namespace
{
const WaveFormatFields mono16 { 1, 1, 44100, 16, 0 };
// Six bytes of data, which several rows below reuse under other formats. The values are non-zero,
// so they cannot be mistaken for the silence added behind them.
const Bytes threeFrames = littleEndianSamples (2, { 100, 200, 300 });

// A non-zero `extensionBytes` makes the format chunk longer than its basic 16 bytes: 2 and 22 keep
// its size even, while 1 makes it odd and so brings in a pad byte.
WaveFormatFields withTag (std::uint16_t tag, std::uint16_t bits, int extensionBytes = 0)
{
    return { tag, 1, 44100, bits, extensionBytes };
}

WaveFormatFields withChannels (std::uint16_t channels)
{
    return { 1, channels, 44100, 16, 0 };
}

WaveFormatFields withBits (std::uint16_t bits)
{
    return { 1, 1, 44100, bits, 0 };
}

WaveFormatFields withRate (std::uint32_t sampleRate)
{
    return { 1, 1, sampleRate, 16, 0 };
}

// The bytes are non-zero on purpose: where a refused file must leave all-zero arrays, a decoded
// filler sample would show.
Bytes filler (std::size_t size)
{
    return Bytes (size, 0x55);
}

// `count` must not exceed the size of `bytes`, since the end iterator is computed without a check.
Bytes firstBytes (const Bytes& bytes, std::size_t count)
{
    return Bytes (bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t> (count));
}

// A row describes one of three outcomes: read, refused with a message, or refused silently. The
// code and `expectsMessage` together choose which state the test expects afterwards, so they must
// be set to match.
struct StructureCase
{
    const char* name;
    Bytes file;
    // One of the WaveReadResult constants. For a refusal the test does not look at the reason,
    // only at this code and at whether a message appeared.
    int expectedCode;
    // For a refusal with a message this is still the frame count of the data chunk that was met;
    // for a silent refusal it is 0.
    int expectedFrames;     // the file's frames; silence comes on top for code 0
    bool expectsMessage;
};

// Frame counts are whole frames only: 1001 bytes of 16-bit mono give 500, and 10 bytes of 16-bit
// stereo, at 4 bytes a frame, give 2 even though 1000 are declared. When data chunks repeat, the
// last one counts, so the row with 3 bytes, a pad byte and then 1 byte expects one frame; missing
// the pad byte would lose the second chunk. In the row with a printable size, 100 bytes of 16-bit
// data make 50 frames, and 100 is also the letter 'd'.
std::vector<StructureCase> acceptedFiles()
{
    constexpr int read = WaveReadResult::read;

    return {
        { "ListChunkBeforeFormatIsSkipped",
          WavFileBuilder().chunk ("LIST", filler (20)).format (mono16).data (threeFrames).bytes(), read, 3, false },
        // The walk has read 16 body bytes ahead and steps back to the next chunk.
        { "ChunkShorterThanSixteenBytesBeforeFormatIsSkipped",
          WavFileBuilder().chunk ("JUNK", filler (4)).format (mono16).data (threeFrames).bytes(), read, 3, false },
        { "EmptyChunkBeforeFormatIsSkipped",
          WavFileBuilder().chunk ("JUNK", {}).format (mono16).data (threeFrames).bytes(), read, 3, false },
        { "OddChunkBeforeFormatIsSteppedOverByItsSizeAlone",
          WavFileBuilder().unpaddedChunk ("JUNK", filler (3)).format (mono16).data (threeFrames).bytes(), read, 3, false },
        { "ChunksBetweenFormatAndDataAreSkipped",
          WavFileBuilder().format (mono16).chunk ("LIST", filler (10)).chunk ("fact", filler (4)).data (threeFrames).bytes(), read, 3, false },
        { "FormatChunkExtensionIsSkipped",
          WavFileBuilder().format (withTag (1, 16, 2)).data (threeFrames).bytes(), read, 3, false },
        { "PadByteAfterOddChunkBehindFormatIsSkipped",
          WavFileBuilder().format (mono16).chunk ("LIST", filler (5)).data (threeFrames).bytes(), read, 3, false },
        { "PadByteAfterOddDataChunkIsSkipped",
          WavFileBuilder().format (withBits (8)).data (unsignedBytes ({ 1, 2, 3 })).data (unsignedBytes ({ 200 })).bytes(), read, 1, false },
        { "LaterDataChunkReplacesEarlierOne",
          WavFileBuilder().format (mono16).data (threeFrames).chunk ("LIST", filler (6)).data (littleEndianSamples (2, { 9 })).bytes(), read, 1, false },
        { "LaterEmptyDataChunkLeavesOnlySilence",
          WavFileBuilder().format (mono16).data (threeFrames).data ({}).bytes(), read, 0, false },
        { "NoDataChunkGivesOnlySilence",
          WavFileBuilder().format (mono16).chunk ("LIST", filler (10)).bytes(), read, 0, false },
        // Twelve-bit samples take two bytes each; taking one would give six frames.
        { "TwelveBitSamplesTakeTwoBytes", waveFile (withBits (12), threeFrames), read, 3, false },
        { "TwentyBitSamplesTakeThreeBytes", waveFile (withBits (20), filler (9)), read, 3, false },
        { "OddFormatChunkWithPadByte",
          WavFileBuilder().format (withTag (1, 16, 1)).data (threeFrames).bytes(), read, 3, false },
        { "PaddedOddChunkBeforeFormat",
          WavFileBuilder().chunk ("JUNK", filler (3)).format (mono16).data (threeFrames).bytes(), read, 3, false },
        { "UnpaddedOddChunkBehindFormat",
          WavFileBuilder().format (mono16).unpaddedChunk ("LIST", filler (5)).data (threeFrames).bytes(), read, 3, false },
        { "UnpaddedOddChunkBehindFormatBeforeDataWhoseSizeIsPrintable",
          WavFileBuilder().format (mono16).unpaddedChunk ("LIST", filler (5)).data (filler (100)).bytes(), read, 50, false },
        { "DataChunkOf1001BytesGives500Frames",
          waveFile (mono16, filler (1001)), read, 500, false },
        { "DataRunningPastTheEndGivesTheWholeFramesPresent",
          WavFileBuilder().format (withChannels (2)).chunkDeclaring ("data", 1000, filler (10)).bytes(), read, 2, false },
        { "DataDeclaringAlmost2GbGivesTheFramesPresent",
          WavFileBuilder().format (mono16).chunkDeclaring ("data", 0x7fffffff, filler (6)).bytes(), read, 3, false },
        // Decoding never reaches the tag test without a whole frame.
        { "UnknownTagWithEmptyDataIsRead",
          WavFileBuilder().format (withTag (3, 32)).data ({}).bytes(), read, 0, false },
        { "UnknownTagWithoutDataIsRead",
          WavFileBuilder().format (withTag (0xFFFE, 16, 22)).bytes(), read, 0, false },
        { "UnknownTagWithLessThanAFrameIsRead",
          WavFileBuilder().format (withTag (3, 32)).data (filler (3)).bytes(), read, 0, false },
    };
}

// Rows with a message have a format that passes the checks on channels, bits and rate, but a tag
// that cannot be decoded once a whole frame of data is met. The other rows fail earlier or on the
// structure, and expect no message and no frames. Declared chunk sizes from 0x80000000 up are
// refused, whereas the accepted table has a data chunk declaring 0x7fffffff.
std::vector<StructureCase> refusedFiles()
{
    constexpr int notUsable = WaveReadResult::notUsable;
    // Source for the truncated rows. The cuts at 35 and 36 bytes test the smallest file size: 36
    // bytes hold the RIFF header and a 16-byte format chunk, and are still refused.
    const auto goodFile = waveFile (mono16, threeFrames);

    // In the row with tag 7 the empty data chunk passes, the next one has three frames and the
    // last would have ten. The expected 3 therefore shows that reading stops at the first data
    // chunk with a whole frame. The 32-bit rows use 12 bytes and the 24-bit row 9 for the same
    // count of three.
    return {
        { "ThreeChannels", waveFile (withChannels (3), filler (12)), WaveReadResult::tooManyChannels, 0, false },
        { "SixtyFiveThousandChannels", waveFile (withChannels (0xffff), filler (12)), WaveReadResult::tooManyChannels, 0, false },
        { "NoChannels", waveFile (withChannels (0), filler (12)), notUsable, 0, false },
        { "NoBitsPerSample", waveFile (withBits (0), filler (12)), notUsable, 0, false },
        { "SevenBitsPerSample", waveFile (withBits (7), filler (12)), notUsable, 0, false },
        { "ThirtyThreeBitsPerSample", waveFile (withBits (33), filler (12)), notUsable, 0, false },
        { "SixtyFourBitsPerSample", waveFile (withBits (64), filler (16)), notUsable, 0, false },
        // Rates that no table can show and no image can pack are refused like other formats the
        // reader cannot use: no box, even with a format tag it does not know.
        { "SampleRateOfZero", waveFile (withRate (0), threeFrames), notUsable, 0, false },
        { "SampleRateOfTwoToThe31", waveFile (withRate (0x80000000u), threeFrames), notUsable, 0, false },
        // The wave table's pitch of this rate would wrap to a negative one.
        { "SampleRateOfTwoToThe31LessOne", waveFile (withRate (0x7fffffffu), threeFrames), notUsable, 0, false },
        { "SampleRateOfAllOnes", waveFile (withRate (0xffffffffu), threeFrames), notUsable, 0, false },
        { "SampleRateOfZeroWithAnUnknownTag", waveFile ({ 3, 1, 0, 32, 0 }, filler (12)), notUsable, 0, false },
        { "FloatSamples", waveFile (withTag (3, 32), filler (12)), notUsable, 3, true },
        // One-byte samples too: read as PCM, u-law, A-law or float bytes would be noise.
        { "EightBitSamplesWithAFloatTag", waveFile (withTag (3, 8), filler (3)), notUsable, 3, true },
        { "ExtensibleSixteenBit", waveFile (withTag (0xFFFE, 16, 22), threeFrames), notUsable, 3, true },
        { "ExtensibleTwentyFourBit", waveFile (withTag (0xFFFE, 24, 22), filler (9)), notUsable, 3, true },
        { "UnknownTagMeetsItsFirstDataChunkWithFrames",
          WavFileBuilder().format (withTag (7, 16)).data ({}).data (threeFrames).data (filler (20)).bytes(), notUsable, 3, true },
        { "EmptyFile", {}, notUsable, 0, false },
        { "ThirtyFiveBytes", firstBytes (goodFile, 35), notUsable, 0, false },
        { "ThirtySixBytes", firstBytes (goodFile, 36), notUsable, 0, false },
        { "NotRiff", WavFileBuilder().riffId ("RIFX").format (mono16).data (threeFrames).bytes(), notUsable, 0, false },
        { "NotWave", WavFileBuilder().formType ("AVI ").format (mono16).data (threeFrames).bytes(), notUsable, 0, false },
        { "NoFormatChunk", WavFileBuilder().chunk ("LIST", filler (20)).data (threeFrames).bytes(), notUsable, 0, false },
        { "FormatChunkCutShortByTheEnd",
          WavFileBuilder().chunk ("JUNK", filler (20)).chunkDeclaring ("fmt ", 16, firstBytes (formatChunkBody (mono16), 10)).bytes(), notUsable, 0, false },
        { "ChunkOf2GbBeforeFormat",
          WavFileBuilder().chunkDeclaring ("JUNK", 0xfffffff0, filler (20)).format (mono16).data (threeFrames).bytes(), notUsable, 0, false },
        { "FormatChunkOf2Gb",
          WavFileBuilder().chunkDeclaring ("fmt ", 0x80000000, formatChunkBody (mono16)).data (threeFrames).bytes(), notUsable, 0, false },
        { "ChunkOf2GbAfterFormat",
          WavFileBuilder().format (mono16).chunkDeclaring ("LIST", 0xffffffff, filler (8)).data (threeFrames).bytes(), notUsable, 0, false },
        { "DataChunkOf2Gb",
          WavFileBuilder().format (mono16).chunkDeclaring ("data", 0x80000000, threeFrames).bytes(), notUsable, 0, false },
    };
}

// Failures name the case instead of dumping its bytes.
void PrintTo (const StructureCase& testCase, std::ostream* stream)
{
    *stream << testCase.name;
}

// Shared by both parameterised tests below, so a row added to either table is run by each of them
// and must hold for a read from memory and from disk.
class WaveStructure : public testing::TestWithParam<StructureCase>
{
};

// Must give a unique name made of letters and digits within each table, because gtest uses it as
// part of the test's name.
std::string caseName (const testing::TestParamInfo<StructureCase>& testInfo)
{
    return testInfo.param.name;
}
} // namespace

TEST_P (WaveStructure, GivesItsResultCodeFramesAndMessage)
{
    const auto& testCase = GetParam();
    // Created before the read so that it is in place when the reader reports a message.
    UserMessageRecorder recorder;
    SampleInfo sample ("test.wav", "/waves/test.wav");

    // A wrong code does not end the test, so the state checks below still run and show what the
    // reader left behind. They branch on the expected code, not on the one returned.
    EXPECT_EQ (readWaveBytes (sample, testCase.file), testCase.expectedCode);
    EXPECT_EQ (recorder.messages.size(), testCase.expectsMessage ? 1u : 0u);

    if (testCase.expectedCode == WaveReadResult::read)
    {
        EXPECT_EQ (sample.getFrameCount(), testCase.expectedFrames + 8);
        // The loop points are counted from the end of the sound, so they fall within the eight
        // silent frames. With no sound at all they are 2 and 6.
        EXPECT_EQ (sample.getFormat().loopStart, testCase.expectedFrames + 2);
        EXPECT_EQ (sample.getFormat().loopEnd, testCase.expectedFrames + 6);
        // Stops here on a mismatch, because the loop below goes through the arrays by this count.
        ASSERT_EQ (sample.getNumChannelArrays(), sample.getFormat().channels);

        for (int channel = 0; channel < sample.getNumChannelArrays(); ++channel)
        {
            const auto* values = sample.getChannel (channel);
            // Takes the eight values right behind the sound. For three frames these are indices 3
            // to 10, so one sample written too far would show as a non-zero value.
            const std::vector<std::int32_t> silence (values + testCase.expectedFrames, values + testCase.expectedFrames + 8);
            EXPECT_EQ (silence, std::vector<std::int32_t> (8, 0)) << "channel " << channel;
        }
    }
    else if (testCase.expectsMessage)
    {
        // The arrays of the data chunk stay, all zero, and the frame count leaves the silence out.
        EXPECT_EQ (sample.getFrameCount(), testCase.expectedFrames);
        // The arrays are longer than the reported frame count: three frames are reported, but
        // eleven values can be read. All are zero although the file's data was not, so no sample
        // was decoded before the refusal.
        EXPECT_EQ (channelValues (sample, 0, testCase.expectedFrames + 8),
                   std::vector<std::int32_t> (static_cast<std::size_t> (testCase.expectedFrames + 8), 0));
        EXPECT_FALSE (sample.isFormatSet());
    }
    else
    {
        // Silent refusals must leave nothing behind, neither arrays nor a frame count, unlike the
        // refusals with a message.
        EXPECT_EQ (sample.getNumChannelArrays(), 0);
        EXPECT_EQ (sample.getFrameCount(), 0);
        EXPECT_FALSE (sample.isFormatSet());
    }
}

// What `info` reads: the format alone gives the same code, format, frame count and message as the
// whole read, and keeps no sample.
TEST_P (WaveStructure, FormatAloneGivesTheSameResultAndKeepsNoSamples)
{
    const auto& testCase = GetParam();
    TemporaryFolder folder;
    const auto file = folder / "test.wav";
    // Both reads below take a path, so the image has to be on disk. JUCE's replaceWithData deletes
    // the target when given no bytes, so in the row with the empty file both reads meet a path
    // without a file and must still agree.
    ASSERT_TRUE (file.replaceWithData (testCase.file.data(), testCase.file.size()));

    UserMessageRecorder wholeMessages;
    SampleInfo whole ("test.wav", file.getFullPathName());
    const auto wholeCode = whole.readWaveFile (file.getFullPathName());
    // Copied before the second recorder exists and the second read runs, so the list holds the
    // messages of the whole read alone.
    const auto wholeTexts = wholeMessages.texts();

    UserMessageRecorder formatMessages;
    SampleInfo formatOnly ("test.wav", file.getFullPathName());
    // Compared with the code the whole read gave, not with the table, so this test checks that the
    // two reads agree; the test above checks the code itself.
    EXPECT_EQ (formatOnly.readWaveFormat (file.getFullPathName()), wholeCode);
    EXPECT_EQ (formatMessages.texts(), wholeTexts);

    // The count includes the added silence for accepted files, so three frames of sound must give
    // 11 here too, even though the format-only read has no arrays to count from.
    EXPECT_EQ (formatOnly.getFrameCount(), whole.getFrameCount());
    EXPECT_EQ (formatOnly.isFormatSet(), whole.isFormatSet());
    // Compared for refused files as well, so a refusal must leave the same format values in both
    // objects.
    EXPECT_EQ (formatOnly.getFormat().sampleRate, whole.getFormat().sampleRate);
    EXPECT_EQ (formatOnly.getFormat().bitsPerSample, whole.getFormat().bitsPerSample);
    EXPECT_EQ (formatOnly.getFormat().channels, whole.getFormat().channels);
    EXPECT_EQ (formatOnly.getFormat().loopStart, whole.getFormat().loopStart);
    EXPECT_EQ (formatOnly.getFormat().loopEnd, whole.getFormat().loopEnd);
    // This is the one intended difference between the two reads, and it holds for accepted files
    // as well as refused ones.
    EXPECT_EQ (formatOnly.getNumChannelArrays(), 0);
}

INSTANTIATE_TEST_SUITE_P (Accepted, WaveStructure, testing::ValuesIn (acceptedFiles()), caseName);
// The prefixes Accepted and Refused keep the two sets of test names apart and let either be run
// alone with a gtest filter.
INSTANTIATE_TEST_SUITE_P (Refused, WaveStructure, testing::ValuesIn (refusedFiles()), caseName);

// The earlier chunk is longer than the later one, so any of its values left over would show behind
// the single new frame, where zeros are expected.
TEST (WaveStructureValues, LaterDataChunkDecidesTheValues)
{
    const auto file = WavFileBuilder().format (mono16).data (threeFrames).chunk ("LIST", filler (6))
                                      .data (littleEndianSamples (2, { 9 })).bytes();
    SampleInfo sample ("test.wav", "/waves/test.wav");

    ASSERT_EQ (readWaveBytes (sample, file), WaveReadResult::read);
    // One value of sound, 9 * 256 = 2304, and eight of silence. The parentheses around the vector
    // are needed because the preprocessor would otherwise split the macro's argument at the commas
    // inside the braces.
    EXPECT_EQ (channelValues (sample, 0, 9), (std::vector<std::int32_t> { 9 * 256, 0, 0, 0, 0, 0, 0, 0, 0 }));
}

// Channel arrays must exist even when no data chunk was met, since the format alone sets how many
// there are.
TEST (WaveStructureValues, NoDataChunkGivesEightZeroFramesInEveryChannel)
{
    // A format chunk alone makes a file of 36 bytes, which is refused for its size.
    const auto file = WavFileBuilder().format (withChannels (2)).chunk ("LIST", filler (4)).bytes();
    SampleInfo sample ("test.wav", "/waves/test.wav");

    ASSERT_EQ (readWaveBytes (sample, file), WaveReadResult::read);
    ASSERT_EQ (sample.getNumChannelArrays(), 2);
    EXPECT_EQ (channelValues (sample, 0, 8), std::vector<std::int32_t> (8, 0));
    EXPECT_EQ (channelValues (sample, 1, 8), std::vector<std::int32_t> (8, 0));
    EXPECT_EQ (sample.getFormat().loopStart, 2);
    EXPECT_EQ (sample.getFormat().loopEnd, 6);
}

// Ten bytes are present at 4 bytes a frame, so the fifth value has no partner in the second
// channel and is dropped.
TEST (WaveStructureValues, DataRunningPastTheEndDropsThePartialLastFrame)
{
    // Stereo 16-bit: two whole frames and half of a third.
    const auto file = WavFileBuilder().format (withChannels (2))
                                      .chunkDeclaring ("data", 1000, littleEndianSamples (2, { 1, 2, 3, 4, 5 })).bytes();
    SampleInfo sample ("test.wav", "/waves/test.wav");

    ASSERT_EQ (readWaveBytes (sample, file), WaveReadResult::read);
    // The third value read is the first frame of silence. Had the half frame been kept, 5 * 256 =
    // 1280 would stand here instead of 0.
    EXPECT_EQ (channelValues (sample, 0, 3), (std::vector<std::int32_t> { 256, 768, 0 }));
    EXPECT_EQ (channelValues (sample, 1, 3), (std::vector<std::int32_t> { 512, 1024, 0 }));
}
