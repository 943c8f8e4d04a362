#include "support/WavFileBuilder.h"
#include "support/RunProgram.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

// The real wavtransfer program, started on files made here.
namespace
{
ProgramRun runWavtransfer (const juce::StringArray& arguments, int streams)
{
    juce::StringArray command { TORVESK_WAVTRANSFER_PATH };
    command.addArray (arguments);
    return runProgram (command, streams, 10000);
}

class WavtransferInfo : public testing::Test
{
protected:
    TemporaryFolder folder;
    const juce::String kick = WavFileBuilder().format ({ 1, 1, 44100, 16, 0 }).data (Bytes (2000, 0)).writeTo (folder / "kick.wav");
    const juce::String pad = WavFileBuilder().format ({ 1, 2, 48000, 24, 0 }).data (Bytes (6 * 22050, 0)).writeTo (folder / "pad.wav");
    const juce::String floats = WavFileBuilder().format ({ 3, 1, 44100, 32, 0 }).data (Bytes (16, 0)).writeTo (folder / "float.wav");
};
} // namespace

TEST_F (WavtransferInfo, PrintsPathCodeAndInformationLinePerFileAndSucceedsWhenAllWereRead)
{
    const auto run = runWavtransfer ({ "info", kick, pad }, juce::ChildProcess::wantStdOut);

    EXPECT_EQ (run.output, kick + ": 0 Sample:44100Hz - Bits:16bit - Loop:1002/1006 - Mono\n"
                           + pad + ": 0 Sample:48000Hz - Bits:24bit - Loop:22052/22056 - Stereo\n");
    EXPECT_EQ (run.exitCode, 0u);
}

TEST_F (WavtransferInfo, FailsWhenAnyFileCouldNotBeReadAndPrintsTheReadersMessage)
{
    const auto missing = (folder / "missing.wav").getFullPathName();
    const auto run = runWavtransfer ({ "info", kick, floats, missing },
                                     juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr);

    EXPECT_TRUE (run.output.contains (floats + ": 4 Sample:0Hz - Bits:0bit - Loop:0/0 - Multi tracks\n"));
    EXPECT_TRUE (run.output.contains (missing + ": 1 Sample:0Hz - Bits:0bit - Loop:0/0 - Multi tracks\n"));
    EXPECT_TRUE (run.output.contains ("Error Message: Invalid wave format. Please delete this file " + floats + "."));
    EXPECT_EQ (run.exitCode, 1u);
}

TEST_F (WavtransferInfo, JsonIsAnArrayOfTheReadersValues)
{
    const auto run = runWavtransfer ({ "info", "--json", kick, floats }, juce::ChildProcess::wantStdOut);
    const auto parsed = juce::JSON::parse (run.output);

    ASSERT_TRUE (parsed.isArray()) << run.output;
    ASSERT_EQ (parsed.size(), 2);

    const auto& first = parsed[0];
    EXPECT_EQ (first["path"].toString(), kick);
    EXPECT_EQ (static_cast<int> (first["code"]), 0);
    EXPECT_EQ (static_cast<int> (first["sampleRate"]), 44100);
    EXPECT_EQ (static_cast<int> (first["bitsPerSample"]), 16);
    EXPECT_EQ (static_cast<int> (first["channels"]), 1);
    EXPECT_EQ (static_cast<int> (first["frameCount"]), 1008);
    EXPECT_EQ (static_cast<int> (first["loopStart"]), 1002);
    EXPECT_EQ (static_cast<int> (first["loopEnd"]), 1006);

    EXPECT_EQ (static_cast<int> (parsed[1]["code"]), 4);
    EXPECT_EQ (static_cast<int> (parsed[1]["sampleRate"]), 0);
    EXPECT_EQ (run.exitCode, 1u);
}

TEST_F (WavtransferInfo, RelativePathsAreReadFromTheWorkingDirectory)
{
    const auto previous = juce::File::getCurrentWorkingDirectory();
    folder.get().setAsCurrentWorkingDirectory();
    const auto run = runWavtransfer ({ "info", "kick.wav" }, juce::ChildProcess::wantStdOut);
    previous.setAsCurrentWorkingDirectory();

    EXPECT_TRUE (run.output.startsWith (kick + ": 0 ")) << run.output;
    EXPECT_EQ (run.exitCode, 0u);
}

TEST_F (WavtransferInfo, NoFilesIsAnError)
{
    const auto run = runWavtransfer ({ "info", "--json" }, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr);

    EXPECT_TRUE (run.output.contains ("wavtransfer info: name one or more WAV files")) << run.output;
    EXPECT_EQ (run.exitCode, 2u);
}

// A file read as a silent sample gets code 0, as the reader gives it, and the reason on stderr
// and in the JSON, so that it is not taken for a sound.
TEST_F (WavtransferInfo, AFileHoldingNoSamplesIsReadAndSaysWhy)
{
    const auto lost = WavFileBuilder().format ({ 1, 1, 44100, 16, 0 }).chunkDeclaring ("smpl", 5000, Bytes (60, 0))
                                      .data (Bytes (6, 0)).writeTo (folder / "lost.wav");
    const auto reason = "holds no samples: its chunks end before any data chunk, as the chunk \"smpl\" at byte 36 declares "
                        "5000 bytes, but only 74 follow it in the file";

    const auto run = runWavtransfer ({ "info", kick, lost }, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr);
    EXPECT_TRUE (run.output.contains (lost + ": 0 Sample:44100Hz - Bits:16bit - Loop:2/6 - Mono\n")) << run.output;
    EXPECT_TRUE (run.output.contains ("wavtransfer info: " + lost + ": " + reason + "\n")) << run.output;
    EXPECT_FALSE (run.output.contains (kick + ": holds")) << run.output;
    EXPECT_EQ (run.exitCode, 0u);

    const auto json = juce::JSON::parse (runWavtransfer ({ "info", "--json", kick, lost }, juce::ChildProcess::wantStdOut).output);
    ASSERT_TRUE (json.isArray());
    EXPECT_FALSE (json[0].hasProperty ("problem"));
    EXPECT_EQ (json[1]["problem"].toString(), juce::String (reason));
}
