#include "image/ListFile.h"
#include "image/WaveRomImage.h"

#include "support/WavFileBuilder.h"
#include "support/RunProgram.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

namespace
{
constexpr int outAndErr = juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr;

class WavtransferImageCommands : public testing::Test
{
protected:
    WavtransferImageCommands()
        : previousConfigHome (juce::SystemStats::getEnvironmentVariable ("XDG_CONFIG_HOME", {}))
    {
        // The default image goes to the working folder: keep it inside the test's own folder.
        configHome.createDirectory();
        ::setenv ("XDG_CONFIG_HOME", configHome.getFullPathName().toRawUTF8(), 1);
    }

    ~WavtransferImageCommands() override
    {
        if (previousConfigHome.isEmpty())
            ::unsetenv ("XDG_CONFIG_HOME");
        else
            ::setenv ("XDG_CONFIG_HOME", previousConfigHome.toRawUTF8(), 1);
    }

    ProgramRun wavtransfer (juce::StringArray arguments, int streams = outAndErr)
    {
        arguments.insert (0, TORVESK_WAVTRANSFER_PATH);
        return runProgram (arguments, streams);
    }

    juce::String wave (const char* name, int frames = 100)
    {
        return WavFileBuilder().format ({ 1, 1, 44100, 16, 0 }).data (Bytes ((size_t) frames * 2, 0)).writeTo (folder / name);
    }

    TemporaryFolder folder;
    juce::File configHome = folder / "config";
    juce::String previousConfigHome;
};
} // namespace

TEST_F (WavtransferImageCommands, BuildWritesTheImageThatInspectReadsBack)
{
    const auto image = (folder / "out.rom").getFullPathName();
    const auto build = wavtransfer ({ "build", "-o", image, wave ("kick.wav"), wave ("snare.wav", 50) });

    EXPECT_EQ (build.exitCode, 0u) << build.output;
    EXPECT_TRUE (build.output.contains ("entries: 3")) << build.output;
    // 131,072 header bytes, then 8 + 108 + 58 words.
    EXPECT_TRUE (build.output.contains ("bytes: 131420 of 26083328")) << build.output;

    const auto inspect = wavtransfer ({ "inspect", image });
    EXPECT_EQ (inspect.exitCode, 0u) << inspect.output;
    EXPECT_TRUE (inspect.output.contains ("kick.wav")) << inspect.output;
    EXPECT_TRUE (inspect.output.contains ("0x05020008")) << inspect.output;
    EXPECT_TRUE (inspect.output.contains ("(holds)")) << inspect.output;

    const auto json = juce::JSON::parse (wavtransfer ({ "inspect", image, "--json" }, juce::ChildProcess::wantStdOut).output);
    EXPECT_EQ ((int) json["entryCount"], 3);
    EXPECT_TRUE ((bool) json["checksumHolds"]);
    EXPECT_EQ (json["entries"][2]["name"].toString(), "snare.wav");
}

TEST_F (WavtransferImageCommands, BuildWritesToTheWorkingFolderByDefault)
{
    const auto run = wavtransfer ({ "build", wave ("kick.wav") });

    EXPECT_EQ (run.exitCode, 0u) << run.output;
    EXPECT_TRUE (inspectWaveRomFile (configHome.getChildFile ("rwtemp.rom")).valid);
}

TEST_F (WavtransferImageCommands, InputsAreTakenInArgumentOrderAsTheWindowTakesThem)
{
    const auto kick = wave ("kick.wav");
    const auto snare = wave ("snare.wav");
    const auto list = (folder / "set.ini").getFullPathName();
    ASSERT_TRUE (saveListFile (list, { { "Snare Drum", snare }, { "kick.wav", kick } }));
    const auto image = (folder / "out.rom").getFullPathName();

    // The list file's entries come first; kick.wav is then listed already and is skipped.
    const auto run = wavtransfer ({ "build", "-o", image, list, kick, snare });
    ASSERT_EQ (run.exitCode, 0u) << run.output;

    std::vector<juce::String> names;

    for (const auto& entry : inspectWaveRomFile (juce::File (image)).entries)
        names.push_back (entry.name);

    EXPECT_EQ (names, (std::vector<juce::String> { "NULL", "Snare Drum", "kick.wav", "snare.wav" }));
}

TEST_F (WavtransferImageCommands, RefusalsAndFailuresSayWhyAndExitWithTheirCode)
{
    struct Case
    {
        const char* what;
        juce::StringArray arguments;
        const char* said;
        juce::uint32 exitCode;
    };

    const auto tooShort = folder / "short.rom";
    tooShort.replaceWithText ("not an image");

    const Case cases[] = {
        { "an input that is neither WAV nor list", { "build", (folder / "notes.txt").getFullPathName() },
          "wavtransfer build: not a WAV file (.wav) or list file (.ini): \"", 2 },
        { "a file that cannot be read", { "build", "-o", (folder / "x.rom").getFullPathName(), (folder / "gone.wav").getFullPathName() },
          "gone.wav", 1 },
        { "no image file to inspect", { "inspect", tooShort.getFullPathName() }, "wavtransfer inspect: not a valid wave ROM image: too short", 1 },
        { "a list without output", { "list", wave ("kick.wav") }, "wavtransfer list: name the list file with -o", 2 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto run = wavtransfer (c.arguments);
        EXPECT_EQ (run.exitCode, c.exitCode) << run.output;
        EXPECT_TRUE (run.output.contains (c.said)) << run.output;
    }
}

TEST_F (WavtransferImageCommands, AFileThatWasNotReadIsBuiltAsSilenceAndSaidOnStandardError)
{
    const auto image = (folder / "out.rom").getFullPathName();
    const auto gone = juce::String::fromUTF8 ("gone é.wav");
    const auto run = wavtransfer ({ "build", "-o", image, wave ("kick.wav"), (folder / gone).getFullPathName(), wave ("snare.wav") },
                                  juce::ChildProcess::wantStdErr);

    EXPECT_EQ (run.exitCode, 0u) << run.output;
    EXPECT_EQ (run.output.trim(), "wavtransfer build: Wave files that were not read are sent as silence: " + gone
                                      + " (" + (folder / gone).getFullPathName() + " does not exist)");

    std::vector<juce::String> names;

    for (const auto& entry : inspectWaveRomFile (juce::File (image)).entries)
        names.push_back (entry.name);

    EXPECT_EQ (names, (std::vector<juce::String> { "NULL", "kick.wav", gone, "snare.wav" }));
}

TEST_F (WavtransferImageCommands, ABatchOverTheLimitIsRefusedWhole)
{
    juce::StringArray arguments { "build", "-o", (folder / "out.rom").getFullPathName() };
    const auto one = wave ("one.wav", 4);

    for (int i = 0; i < 1025; ++i)
        arguments.add (one); // duplicates count towards the limit too

    const auto run = wavtransfer (arguments);
    EXPECT_EQ (run.exitCode, 2u);
    EXPECT_TRUE (run.output.contains ("Wave files you selected are more than 1024!")) << run.output;
    EXPECT_FALSE ((folder / "out.rom").exists());
}

TEST_F (WavtransferImageCommands, ListWritesTheListFileOfTheInputs)
{
    const auto kick = wave ("kick.wav");
    const auto snare = wave ("snare.wav");
    const auto output = (folder / "set.ini").getFullPathName();

    const auto run = wavtransfer ({ "list", "-o", output, kick, snare });

    EXPECT_EQ (run.exitCode, 0u) << run.output;
    EXPECT_EQ (loadList (output), (std::vector<ListEntry> { { "kick.wav", kick }, { "snare.wav", snare } }));
}
