#include "WavtransferFixture.h"

#include "support/WaveRomImageFile.h"

// Results that never reach standard output (a full disk, /dev/full) are a failure, not a run
// that is done: each command that prints ends with exit code 1 and says so in one line on
// stderr, instead of ending with 0 and nothing written.

namespace
{
struct LostOutputCase
{
    const char* what;
    std::vector<std::string> arguments;   // run in a folder that holds kick.wav and image.rom
    const char* before = "";              // what stderr says before the failure, when anything
};

inline void PrintTo (const LostOutputCase& c, std::ostream* out) { *out << c.what; }

class StandardOutputOnAFullDevice : public WavtransferCommandLine
{
protected:
    // wavtransfer with its standard output on /dev/full, where every write fails as on a full disk.
    SeparateStreamsRun wavtransferIntoAFullDevice (const std::vector<std::string>& arguments)
    {
        std::vector<std::string> command { "/bin/sh", "-c", "exec \"$0\" \"$@\" > /dev/full", TORVESK_WAVTRANSFER_PATH };
        command.insert (command.end(), arguments.begin(), arguments.end());
        return runWithSeparateStreams (command, { "XDG_CONFIG_HOME=" + configHome.getFullPathName() }, folder.get());
    }
};

class OutputIntoAFullDevice : public StandardOutputOnAFullDevice,
                              public testing::WithParamInterface<LostOutputCase> {};

TEST_P (OutputIntoAFullDevice, ExitsWithOneAndSaysSoInOneLine)
{
    soxWave ("kick.wav");
    ASSERT_TRUE (writeWaveRomImage (folder / "image.rom", 140000, 3));

    const auto& arguments = GetParam().arguments;
    const auto run = wavtransferIntoAFullDevice (arguments);

    EXPECT_EQ (run.exitCode, 1) << run.err;
    const auto command = arguments.front().rfind ("-", 0) == 0 ? std::string ("wavtransfer") : "wavtransfer " + arguments.front();
    EXPECT_EQ (run.err, GetParam().before + command + ": the output could not all be written to standard output\n");
}

INSTANTIATE_TEST_SUITE_P (Commands, OutputIntoAFullDevice, testing::Values (
    LostOutputCase { "Info", { "info", "kick.wav" } },
    LostOutputCase { "InfoJson", { "info", "--json", "kick.wav" } },
    LostOutputCase { "Inspect", { "inspect", "image.rom" } },
    LostOutputCase { "InspectJson", { "inspect", "--json", "image.rom" } },
    LostOutputCase { "Ports", { "ports", "--virtual" } },
    LostOutputCase { "PortsJson", { "ports", "--virtual", "--json" } },
    LostOutputCase { "BuildSummary", { "build", "-o", "built.rom", "kick.wav" } },
    LostOutputCase { "Help", { "--help" } },
    LostOutputCase { "CommandHelp", { "help", "info" } },
    LostOutputCase { "Version", { "--version" } }),
    [] (const testing::TestParamInfo<LostOutputCase>& testCase) { return std::string (testCase.param.what); });
// A job prints nothing on stdout: its lines go to stderr, so a stdout that takes nothing loses
// nothing of it, and the job is done.
TEST_F (StandardOutputOnAFullDevice, ProgramPrintsNothingThereAndFinishes)
{
    ASSERT_TRUE (writeWaveRomImage (folder / "image.rom", 140000, 3));

    const auto run = wavtransferIntoAFullDevice ({ "program", "--virtual", "--image", "image.rom" });

    EXPECT_EQ (run.exitCode, 0) << run.err;
    EXPECT_TRUE (run.errText().contains ("\nwavtransfer program: Program finished. Please unplug and then plug the power!\n")) << run.err;
    EXPECT_TRUE (run.errText().contains ("\nThe module's flash matches the image (140000 bytes")) << run.err;
}
} // namespace
