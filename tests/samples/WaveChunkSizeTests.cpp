#include "ReadWave.h"
#include "support/UserMessageRecorder.h"

#include <gtest/gtest.h>

// Chunks whose sizes do not fit the file, sampler ("smpl") chunks above all, which many editors
// write: every chunk but "data" is stepped over by the size it declares, whatever its kind says
// about its body, and a size that cannot be right stops the walk. A file that is read but holds no
// samples becomes a silent sample, and the reader says why.
namespace
{
const WaveFormatFields mono16 { 1, 1, 44100, 16, 0 };

// Three 16-bit frames whose bytes are not printable: a walk that lands among them meets no chunk.
const Bytes threeFrames = littleEndianSamples (2, { 0x0100, 0x0200, 0x0300 });

void putUInt32 (Bytes& bytes, std::size_t at, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + (std::size_t) i] = static_cast<std::uint8_t> (value >> (8 * i));
}

// A sampler chunk's body: nine 32-bit fields (the seventh-from-last, at byte 28, is the loop
// count) and 24 bytes per loop. `loopsDeclared` may say more loops than the body holds.
Bytes samplerBody (std::uint32_t loopsDeclared, int loopsHeld, int extraBytes = 0)
{
    Bytes body (36 + 24 * (std::size_t) loopsHeld + (std::size_t) extraBytes, 0);
    putUInt32 (body, 8, 22675);     // sample period in nanoseconds (44100 Hz)
    putUInt32 (body, 12, 60);       // unity note
    putUInt32 (body, 28, loopsDeclared);

    for (int loop = 0; loop < loopsHeld; ++loop)
        putUInt32 (body, 36 + 24 * (std::size_t) loop + 12, 2);   // loop end

    return body;
}

const Bytes oneLoop = samplerBody (1, 1);   // 60 bytes

// Where the chunks of these files start: the RIFF header takes 12 bytes, the format chunk 24.
constexpr int afterFormat = 36;
constexpr int samplerBodyStart = afterFormat + 8;

struct ChunkSizeCase
{
    const char* name;
    Bytes file;
    int expectedCode;
    int expectedFrames;          // the file's frames; silence comes on top for code 0
    std::string expectedProblem; // what getReadProblem says; empty when the samples were read
};

void PrintTo (const ChunkSizeCase& c, std::ostream* out) { *out << c.name; }

std::string samplerFollowedBy (const std::string& what)
{
    return "the chunk \"smpl\" at byte " + std::to_string (afterFormat) + " declares " + what;
}

std::vector<ChunkSizeCase> chunkSizeCases()
{
    constexpr int read = WaveReadResult::read;
    const auto fileWithSamplerDeclaring = [] (std::uint32_t size, const Bytes& samples)
    {
        return WavFileBuilder().format (mono16).chunkDeclaring ("smpl", size, oneLoop).data (samples).bytes();
    };
    const auto pastTheEnd = fileWithSamplerDeclaring (5000, threeFrames);
    // The data chunk's header and its first frame are taken for the sampler's body.
    const auto overTheData = fileWithSamplerDeclaring ((std::uint32_t) oneLoop.size() + 8 + 2,
                                                       littleEndianSamples (2, { 0x0100, 0x0200, 0x0300, 0x0400, 0x0500, 0x0600 }));
    const auto overAllButTwoBytes = fileWithSamplerDeclaring ((std::uint32_t) oneLoop.size() + 8 + 4, threeFrames);

    return {
        { "SamplerPastTheEndBeforeDataLeavesSilenceAndSaysWhy", pastTheEnd, read, 0,
          "holds no samples: its chunks end before any data chunk, as " + samplerFollowedBy ("5000 bytes, but only ")
              + std::to_string (pastTheEnd.size() - samplerBodyStart) + " follow it in the file" },
        { "SamplerPastTheEndAfterDataKeepsTheSamples",
          WavFileBuilder().format (mono16).data (threeFrames).chunkDeclaring ("smpl", 5000, oneLoop).bytes(), read, 3, "" },
        { "SamplerOverTheDataChunkEndsWhereNoChunkStarts", overTheData, read, 0,
          "holds no samples: its chunks end before any data chunk, as " + samplerFollowedBy ("70 bytes, which end at byte ")
              + std::to_string (samplerBodyStart + 70) + ", where no chunk starts" },
        { "SamplerOverTheDataChunkEndsTooCloseToTheEnd", overAllButTwoBytes, read, 0,
          "holds no samples: its chunks end before any data chunk, as " + samplerFollowedBy ("72 bytes, which end at byte ")
              + std::to_string (samplerBodyStart + 72) + ", 2 bytes before the end of the file: too few for a chunk" },
        // The walk follows the size the file gives, never the loop count inside the body.
        { "SamplerDeclaringMoreLoopsThanItsSizeHoldsIsSteppedOverByItsSize",
          WavFileBuilder().format (mono16).chunk ("smpl", samplerBody (50, 1)).data (threeFrames).bytes(), read, 3, "" },
        { "SamplerDeclaringFewerLoopsThanItsSizeHoldsIsSteppedOverByItsSize",
          WavFileBuilder().format (mono16).chunk ("smpl", samplerBody (0, 2)).data (threeFrames).bytes(), read, 3, "" },
        { "SamplerOfOddSizeWithItsPadByte",
          WavFileBuilder().format (mono16).chunk ("smpl", samplerBody (1, 1, 1)).data (threeFrames).bytes(), read, 3, "" },
        { "SamplerOfOddSizeWithoutItsPadByte",
          WavFileBuilder().format (mono16).unpaddedChunk ("smpl", samplerBody (1, 1, 1)).data (threeFrames).bytes(), read, 3, "" },
        { "SamplerBeforeTheFormatChunk",
          WavFileBuilder().chunk ("smpl", oneLoop).format (mono16).data (threeFrames).bytes(), read, 3, "" },
        { "SamplerAfterTheData",
          WavFileBuilder().format (mono16).data (threeFrames).chunk ("smpl", oneLoop).bytes(), read, 3, "" },
        { "SamplerBetweenTwoDataChunksLetsTheLaterOneDecide",
          WavFileBuilder().format (mono16).data (threeFrames).chunk ("smpl", oneLoop).data (littleEndianSamples (2, { 7 })).bytes(), read, 1, "" },
        { "SamplerOf2GbIsRefusedAndSaysWhy",
          WavFileBuilder().format (mono16).chunkDeclaring ("smpl", 0xffffffff, oneLoop).data (threeFrames).bytes(), WaveReadResult::notUsable, 0,
          samplerFollowedBy ("4294967295 bytes, 2 GB or more, which the reader does not take") },
        // Any other kind of chunk is read the same way.
        { "ListPastTheEndBeforeDataLeavesSilenceAndSaysWhy",
          WavFileBuilder().format (mono16).chunkDeclaring ("LIST", 100, Bytes (10, 0x20)).data (threeFrames).bytes(), read, 0,
          "holds no samples: its chunks end before any data chunk, as the chunk \"LIST\" at byte 36 declares 100 bytes, but only 24 follow it in the file" },
        { "DataRunningPastTheEndGivesTheFramesThere",
          WavFileBuilder().format (mono16).chunkDeclaring ("data", 5000, threeFrames).bytes(), read, 3, "" },
        { "NoDataChunkSaysSo",
          WavFileBuilder().format (mono16).chunk ("smpl", oneLoop).bytes(), read, 0, "holds no samples: it has no data chunk" },
        { "DataChunkWithoutAWholeFrameSaysSo",
          WavFileBuilder().format (mono16).chunk ("smpl", oneLoop).data ({ 1 }).bytes(), read, 0,
          "holds no samples: its data chunk holds no whole frame" },
    };
}

class WaveChunkSizes : public testing::TestWithParam<ChunkSizeCase> {};
} // namespace

TEST_P (WaveChunkSizes, GiveTheirCodeFramesAndReason)
{
    const auto& c = GetParam();
    UserMessageRecorder recorder;
    SampleInfo sample ("test.wav", "/waves/test.wav");

    EXPECT_EQ (readWaveBytes (sample, c.file), c.expectedCode);
    EXPECT_EQ (sample.getReadProblem(), juce::String (c.expectedProblem));
    EXPECT_TRUE (recorder.messages.empty()) << "the reader's one box is for an unknown format tag";

    if (c.expectedCode == WaveReadResult::read)
    {
        EXPECT_EQ (sample.getFrameCount(), c.expectedFrames + 8);
        EXPECT_EQ (channelValues (sample, 0, 1).size(), 1u);
    }
}

INSTANTIATE_TEST_SUITE_P (Files, WaveChunkSizes, testing::ValuesIn (chunkSizeCases()),
                          [] (const testing::TestParamInfo<ChunkSizeCase>& testInfo) { return std::string (testInfo.param.name); });

// The reasons of files that are refused outright, as the user reads them after the file's name.
TEST (WaveReadProblems, RefusedFilesSayWhy)
{
    struct Case
    {
        const char* name;
        Bytes file;
        const char* expected;
    };

    const Case cases[] = {
        { "three channels", waveFile ({ 1, 3, 44100, 16, 0 }, Bytes (12, 0)), "has 3 channels; the reader takes one or two" },
        { "four extensible channels", waveFile ({ 0xFFFE, 4, 44100, 24, 22 }, Bytes (24, 0)), "has 4 channels; the reader takes one or two" },
        { "no channels", waveFile ({ 1, 0, 44100, 16, 0 }, Bytes (12, 0)), "declares no channels" },
        { "64-bit samples", waveFile ({ 1, 1, 44100, 64, 0 }, Bytes (16, 0)), "has samples of 64 bits; the reader takes 8 to 32" },
        { "a rate of 0", waveFile ({ 1, 1, 0, 16, 0 }, Bytes (12, 0)), "has a sample rate of 0 Hz, whose pitch the module cannot play" },
        { "float samples", waveFile ({ 3, 1, 44100, 32, 0 }, Bytes (12, 0)),
          "has format tag 0x0003 (IEEE float) with 32-bit samples, which the reader does not take as integer PCM" },
        { "extensible 24-bit samples", waveFile ({ 0xFFFE, 2, 44100, 24, 22 }, Bytes (12, 0)),
          "has format tag 0xFFFE (extensible) with 24-bit samples, which the reader does not take as integer PCM" },
        { "u-law samples", waveFile ({ 7, 1, 8000, 8, 2 }, Bytes (12, 0)),
          "has format tag 0x0007 (u-law) with 8-bit samples, which the reader does not take as integer PCM" },
        { "a tag of no known encoding", waveFile ({ 0x1234, 1, 44100, 16, 0 }, Bytes (12, 0)),
          "has format tag 0x1234 with 16-bit samples, which the reader does not take as integer PCM" },
        { "not RIFF", WavFileBuilder().riffId ("JUNK").format (mono16).data (threeFrames).bytes(), "is not a RIFF WAVE file" },
        { "RF64", WavFileBuilder().riffId ("RF64").format (mono16).data (threeFrames).bytes(),
          "is a RF64 file, which the reader does not take (only RIFF WAVE)" },
        { "no format chunk", WavFileBuilder().chunk ("LIST", Bytes (20, 0x20)).data (threeFrames).bytes(),
          "has no whole format chunk before a chunk of 2 GB or more or the end of the file" },
        { "20 bytes", Bytes (20, 0x20), "holds 20 bytes, too few for a WAV file" },
    };

    for (const auto& c : cases)
    {
        UserMessageRecorder recorder;
        SampleInfo sample ("test.wav", "/waves/test.wav");
        EXPECT_NE (readWaveBytes (sample, c.file), WaveReadResult::read) << c.name;
        EXPECT_EQ (sample.getReadProblem(), juce::String (c.expected)) << c.name;
    }
}

// A record read again gives the new file's reason, not the old one's.
TEST (WaveReadProblems, AReadFileClearsTheReasonOfTheLastRead)
{
    SampleInfo sample ("test.wav", "/waves/test.wav");
    ASSERT_EQ (readWaveBytes (sample, WavFileBuilder().format (mono16).chunk ("smpl", oneLoop).bytes()), WaveReadResult::read);
    ASSERT_TRUE (sample.getReadProblem().isNotEmpty());

    ASSERT_EQ (readWaveBytes (sample, waveFile (mono16, threeFrames)), WaveReadResult::read);
    EXPECT_EQ (sample.getReadProblem(), juce::String());
}
