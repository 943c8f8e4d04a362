#include "WavtransferFixture.h"

#include "image/ListFile.h"
#include "image/WaveRomImage.h"

// The command line's conventions: help for each command, every usage error with exit code 2 and
// its name in "wavtransfer COMMAND: ..." on stderr, --version alone, "--" and both forms of an
// option's value, and "-o -".

namespace
{
struct HelpCase
{
    const char* what;
    std::vector<std::string> arguments;
    const char* firstLines;       // the start of stdout
    std::vector<const char*> alsoSays;
};

inline void PrintTo (const HelpCase& c, std::ostream* out) { *out << c.what; }

class Help : public WavtransferCommandLine,
             public testing::WithParamInterface<HelpCase>
{
};

TEST_P (Help, GoesToStandardOutputAndExitsWithZero)
{
    const auto run = wavtransfer (GetParam().arguments);

    EXPECT_EQ (run.exitCode, 0) << run.err;
    EXPECT_EQ (run.err, "");
    EXPECT_TRUE (run.outText().startsWith (GetParam().firstLines)) << run.out;

    for (const auto* text : GetParam().alsoSays)
        EXPECT_TRUE (run.outText().contains (text)) << text << " is not in:\n" << run.out;
}

const std::vector<const char*> globalHelp { "Commands:", "  program ", "  module ", "  help ",
                                             "Exit codes: 0 done; 1 failed; 2 a usage error or input refused before anything was done;\n"
                                             "3 no module was found; 128 + a signal: ended by it (130 Ctrl+C, 143 SIGTERM, 129 SIGHUP," };
const std::vector<const char*> buildHelp { "-o,--output", "--wave-start", "Exit codes: 0 built;" };
const std::vector<const char*> programHelp { "--port", "-q,--quiet", "-v,--verbose", "128 + the signal (130 Ctrl+C, 143",
                                             "WHEN:" /* the fault grammar */ };

INSTANTIATE_TEST_SUITE_P (Commands, Help, testing::Values (
    HelpCase { "LongHelp", { "--help" }, "wavtransfer: builds wave ROM images", globalHelp },
    HelpCase { "ShortHelp", { "-h" }, "wavtransfer: builds wave ROM images", globalHelp },
    HelpCase { "HelpCommandAlone", { "help" }, "wavtransfer: builds wave ROM images", globalHelp },
    HelpCase { "CommandThenHelp", { "build", "--help" }, "Builds the wave ROM image from WAV files and list files\n"
                                                         "Usage: wavtransfer build [OPTIONS] [INPUT...]", buildHelp },
    HelpCase { "HelpThenCommand", { "--help", "build" }, "Builds the wave ROM image", buildHelp },
    HelpCase { "HelpCommandWithCommand", { "help", "build" }, "Builds the wave ROM image", buildHelp },
    HelpCase { "HelpAfterArguments", { "build", "-o", "x.rom", "kick.wav", "-h" }, "Builds the wave ROM image", buildHelp },
    HelpCase { "ProgramHelp", { "help", "program" }, "Finds the module and programs a wave ROM image into its flash\n"
                                                     "Usage: wavtransfer program [OPTIONS] [INPUT...]", programHelp },
    HelpCase { "InfoHelp", { "info", "--help" }, "Reads WAV files as the sample list does", { "--json", "4 not a usable WAV file" } },
    HelpCase { "InspectHelp", { "help", "inspect" }, "Prints the entry table of a wave ROM image and checks its header\n"
                                                     "Usage: wavtransfer inspect [OPTIONS] FILE\n", { "  FILE FILE  " } },
    HelpCase { "PortsHelp", { "ports", "--help" }, "Lists the MIDI ports", { "--virtual", "--json", "1 no MIDI system" } },
    HelpCase { "ModuleHelp", { "module", "--help" }, "Runs the software module", { "--name", "--flash-dump", "--fault" } },
    HelpCase { "LongVersion", { "--version" }, "wavtransfer 4.0 (Torvesk Wav Transfer)\n", {} },
    HelpCase { "ShortVersion", { "-V" }, "wavtransfer 4.0 (Torvesk Wav Transfer)\n", {} }),
    [] (const testing::TestParamInfo<HelpCase>& testCase) { return std::string (testCase.param.what); });

struct UsageErrorCase
{
    const char* what;
    std::vector<std::string> arguments;
    const char* message;  // the first line on stderr
};

inline void PrintTo (const UsageErrorCase& c, std::ostream* out) { *out << c.what; }

class UsageError : public WavtransferCommandLine,
                   public testing::WithParamInterface<UsageErrorCase>
{
};

TEST_P (UsageError, ExitsWithTwoAndNamesWhatWasWrongOnStandardError)
{
    soxWave ("kick.wav");
    const auto run = wavtransfer (GetParam().arguments);

    EXPECT_EQ (run.exitCode, 2) << run.err;
    EXPECT_EQ (run.out, "");
    EXPECT_EQ (run.errText().upToFirstOccurrenceOf ("\n", false, false), juce::String::fromUTF8 (GetParam().message)) << run.err;

    // Nothing was built.
    EXPECT_FALSE ((configHome.getChildFile ("rwtemp.rom")).exists());
    EXPECT_FALSE ((folder / "x.rom").exists());
}

INSTANTIATE_TEST_SUITE_P (Commands, UsageError, testing::Values (
    UsageErrorCase { "UnknownCommand", { "bogus", "kick.wav" },
                     "wavtransfer: unknown command \"bogus\"; the commands are info, convert, build, inspect, list, ports, program, module, help" },
    UsageErrorCase { "HelpForAnUnknownCommand", { "help", "bogus" }, "wavtransfer help: unknown command \"bogus\"; the commands are info, convert, build, inspect, list, ports, program, module, help" },
    UsageErrorCase { "LowerCaseVIsNoVersion", { "-v" }, "wavtransfer: unknown option -v" },
    UsageErrorCase { "VersionIsNoCommandOption", { "build", "--version", "kick.wav" },
                     "wavtransfer build: unknown option --version (a file whose name begins with a dash goes after \"--\")" },
    UsageErrorCase { "UnknownOption", { "info", "--all", "kick.wav" },
                     "wavtransfer info: unknown option --all (a file whose name begins with a dash goes after \"--\")" },
    UsageErrorCase { "FileWithALeadingDashBeforeTheMark", { "build", "-take1.wav" },
                     "wavtransfer build: unknown option -take1.wav (a file whose name begins with a dash goes after \"--\")" },
    UsageErrorCase { "OptionWithoutItsValue", { "build", "kick.wav", "-o" }, "wavtransfer build: --output needs a value" },
    UsageErrorCase { "NoCommandButAMark", { "--", "build" }, "wavtransfer: name a command; the commands are info, convert, build, inspect, list, ports, program, module, help" },
    UsageErrorCase { "NoInputs", { "build", "-o", "x.rom" }, "wavtransfer build: name one or more WAV or list files" },
    UsageErrorCase { "AnEmptyOutputName", { "build", "-o", "", "kick.wav" }, "wavtransfer build: -o needs a file name, and \"\" is none" },
    UsageErrorCase { "AnEmptyInput", { "build", "-o", "x.rom", "" }, "wavtransfer build: not a WAV file (.wav) or list file (.ini): \"\"" },
    UsageErrorCase { "InspectTwoImages", { "inspect", "x.rom", "y.rom" }, "wavtransfer inspect: inspect reads one image file, and 2 were named" },
    UsageErrorCase { "InspectTwoImagesOneAfterTheMark", { "inspect", "x.rom", "--", "-y.rom" },
                     "wavtransfer inspect: inspect reads one image file, and 2 were named" },
    UsageErrorCase { "AnEmptyPortName", { "program", "--port=", "kick.wav" }, "wavtransfer program: --port needs a name, and \"\" is none" },
    UsageErrorCase { "ArgumentsForACommandWithoutAny", { "ports", "--", "x" }, "wavtransfer ports: unexpected argument x" },
    UsageErrorCase { "QuietAndVerbose", { "program", "--virtual", "-q", "-v", "kick.wav" }, "wavtransfer program: -q and -v cannot be used together" },
    UsageErrorCase { "ResumeWithTheSoftwareModule", { "program", "--virtual", "--resume", "kick.wav" },
                     "wavtransfer program: --resume goes on where a module that keeps its flash stopped, and the software module of "
                     "--virtual starts empty each time" },
    UsageErrorCase { "ForceWithTheSoftwareModule", { "program", "--virtual", "--force", "kick.wav" },
                     "wavtransfer program: --force programs past an earlier job's progress record, and the software module of "
                     "--virtual keeps none" },
    UsageErrorCase { "LinkRateWithoutACard", { "module", "--link-rate", "din" },
                     "wavtransfer module: --link-rate sets the pace of the card's cable and needs --card" },
    UsageErrorCase { "DeviceAndCard", { "module", "--device", "hw:1,0,0", "--card" },
                     "wavtransfer module: --device and --card are two places for the module; give one" },
    UsageErrorCase { "DeviceNamedLikeAPort", { "module", "--device", "Torvesk Virtual Module" },
                     "wavtransfer module: --device takes a raw MIDI device's name, hw:CARD,DEVICE,SUBDEVICE (e.g. hw:1,0,0), not "
                     "\"Torvesk Virtual Module\"" },
    UsageErrorCase { "DeviceWithALetterForItsCard", { "module", "--device", "hw:a,0,0" },
                     "wavtransfer module: --device takes a raw MIDI device's name, hw:CARD,DEVICE,SUBDEVICE (e.g. hw:1,0,0), not \"hw:a,0,0\"" },
    UsageErrorCase { "DeviceWithFourNumbers", { "module", "--device", "hw:1,0,0,0" },
                     "wavtransfer module: --device takes a raw MIDI device's name, hw:CARD,DEVICE,SUBDEVICE (e.g. hw:1,0,0), not \"hw:1,0,0,0\"" },
    // The software module's options are one declaration for both commands, with one behaviour.
    UsageErrorCase { "EmptyReplyDelayForTheModule", { "module", "--reply-delay=" },
                     "wavtransfer module: --reply-delay: \"\" is not a number of milliseconds from 0 to 600000" },
    UsageErrorCase { "EmptyReplyDelayForProgram", { "program", "--virtual", "--reply-delay=", "kick.wav" },
                     "wavtransfer program: --reply-delay: \"\" is not a number of milliseconds from 0 to 600000" },
    UsageErrorCase { "ReplyDelayPastTenMinutes", { "module", "--reply-delay", "600001" },
                     "wavtransfer module: --reply-delay: \"600001\" is not a number of milliseconds from 0 to 600000" },
    // The search's time is whole seconds, from one to a day.
    UsageErrorCase { "TimeoutOfNoSeconds", { "program", "--timeout", "0", "kick.wav" },
                     "wavtransfer program: --timeout: \"0\" is not a number of seconds from 1 to 86400" },
    UsageErrorCase { "TimeoutNegative", { "program", "--timeout=-5", "kick.wav" },
                     "wavtransfer program: --timeout: \"-5\" is not a number of seconds from 1 to 86400" },
    UsageErrorCase { "TimeoutInTenths", { "program", "--timeout", "2.5", "kick.wav" },
                     "wavtransfer program: --timeout: \"2.5\" is not a number of seconds from 1 to 86400" },
    UsageErrorCase { "TimeoutPastADay", { "program", "--timeout", "86401", "kick.wav" },
                     "wavtransfer program: --timeout: \"86401\" is not a number of seconds from 1 to 86400" },
    UsageErrorCase { "TimeoutOfTwelveDigits", { "program", "--timeout", "999999999999", "kick.wav" },
                     "wavtransfer program: --timeout: \"999999999999\" is not a number of seconds from 1 to 86400" },
    UsageErrorCase { "WaveStartNotHexadecimal", { "build", "-o", "x.rom", "--wave-start", "0x1G", "kick.wav" },
                     "wavtransfer build: --wave-start: \"0x1G\" is not a hexadecimal number of at most 8 digits (such as 0x502)" },
    UsageErrorCase { "WaveStartNegative", { "build", "-o", "x.rom", "--wave-start", "-1", "kick.wav" },
                     "wavtransfer build: --wave-start: \"-1\" is not a hexadecimal number of at most 8 digits (such as 0x502)" },
    UsageErrorCase { "WaveStartOfNineDigits", { "build", "-o", "x.rom", "--wave-start=123456789", "kick.wav" },
                     "wavtransfer build: --wave-start: \"123456789\" is not a hexadecimal number of at most 8 digits (such as 0x502)" },
    UsageErrorCase { "WaveStartEmpty", { "build", "-o", "x.rom", "--wave-start=", "kick.wav" },
                     "wavtransfer build: --wave-start: \"\" is not a hexadecimal number of at most 8 digits (such as 0x502)" },
    UsageErrorCase { "WaveStartPrefixAlone", { "build", "-o", "x.rom", "--wave-start", "0x", "kick.wav" },
                     "wavtransfer build: --wave-start: \"0x\" is not a hexadecimal number of at most 8 digits (such as 0x502)" }),
    [] (const testing::TestParamInfo<UsageErrorCase>& testCase) { return std::string (testCase.param.what); });

// A raw MIDI device that is not there: the module says so, with where to look, and ends with 1.
TEST_F (WavtransferCommandLine, ModuleOnADeviceThatIsNotThere_SaysSoAndExitsWithOne)
{
    const auto run = wavtransfer ({ "module", "--device", "hw:31,0,0" });

    EXPECT_EQ (run.exitCode, 1) << run.err;
    EXPECT_EQ (run.errText().trimEnd(), "wavtransfer module: --device: there is no raw MIDI device hw:31,0,0 (amidi -l lists them)");
}

TEST_F (WavtransferCommandLine, NoArgumentsPrintsTheHelpOnStandardErrorAndExitsWithTwo)
{
    const auto run = wavtransfer ({});

    EXPECT_EQ (run.exitCode, 2);
    EXPECT_EQ (run.out, "");
    EXPECT_TRUE (run.errText().contains ("Commands:")) << run.err;
}

// The WaveStart lands in every table entry's addresses: its high half is the text's value.
TEST_F (WavtransferCommandLine, WaveStartTakesHexadecimalWithOrWithoutPrefixInBothOptionForms)
{
    soxWave ("kick.wav");
    const struct
    {
        std::vector<std::string> option;
        std::uint32_t highHalf;
    } cases[] = {
        { { "--wave-start", "0x502" }, 0x502 },
        { { "--wave-start=0X600" }, 0x600 },
        { { "--wave-start", "7aB" }, 0x7AB },
        { {}, 0x502 },
    };

    for (const auto& c : cases)
    {
        // Each case runs up to its first failed assertion, and the next case runs all the same.
        [&]
        {
            std::vector<std::string> arguments { "build", "-o", "x.rom", "kick.wav" };
            arguments.insert (arguments.end(), c.option.begin(), c.option.end());
            const auto run = wavtransfer (arguments);
            ASSERT_EQ (run.exitCode, 0) << run.err;

            const auto image = inspectWaveRomFile (folder / "x.rom");
            ASSERT_TRUE (image.valid) << image.problem;
            EXPECT_EQ (image.entries.at (1).startAddress >> 16, c.highHalf);
        }();
    }
}

TEST_F (WavtransferCommandLine, TheMarkEndsTheOptionsAndBothValueFormsAreTaken)
{
    soxWave ("-take1.wav");
    soxWave ("--help.wav");

    const auto run = wavtransfer ({ "build", "--output=x.rom", "--", "-take1.wav", "--help.wav" });
    ASSERT_EQ (run.exitCode, 0) << run.err;

    std::vector<juce::String> names;

    for (const auto& entry : inspectWaveRomFile (folder / "x.rom").entries)
        names.push_back (entry.name);

    EXPECT_EQ (names, (std::vector<juce::String> { "NULL", "-take1.wav", "--help.wav" }));

    // An option's value may begin with a dash: it is taken as the value, not as an option.
    const auto list = wavtransfer ({ "list", "-o", "-set.ini", "--", "-take1.wav" });
    ASSERT_EQ (list.exitCode, 0) << list.err;
    EXPECT_EQ (loadList ((folder / "-set.ini").getFullPathName()).size(), 1u);
}

TEST_F (WavtransferCommandLine, DashAsOutputWritesTheImageOrTheListToStandardOutput)
{
    soxWave ("kick.wav");
    soxWave ("snare.wav");

    const auto toFile = wavtransfer ({ "build", "-o", "x.rom", "kick.wav", "snare.wav" });
    const auto toStdout = wavtransfer ({ "build", "-o", "-", "kick.wav", "snare.wav" });
    ASSERT_EQ (toFile.exitCode, 0) << toFile.err;
    ASSERT_EQ (toStdout.exitCode, 0) << toStdout.err;

    juce::MemoryBlock image;
    ASSERT_TRUE ((folder / "x.rom").loadFileAsData (image));
    EXPECT_EQ (toStdout.out.size(), image.getSize());
    EXPECT_TRUE (toStdout.out == std::string ((const char*) image.getData(), image.getSize())) << "the bytes differ";

    // The summary then goes to stderr, and no file named "-" is made.
    EXPECT_TRUE (toStdout.errText().contains ("entries: 3 (2 samples and the silent one)")) << toStdout.err;
    EXPECT_FALSE ((folder / "-").exists());

    const auto listToFile = wavtransfer ({ "list", "-o", "set.ini", "kick.wav", "snare.wav" });
    const auto listToStdout = wavtransfer ({ "list", "-o", "-", "kick.wav", "snare.wav" });
    ASSERT_EQ (listToStdout.exitCode, 0) << listToStdout.err;
    EXPECT_EQ (juce::String::fromUTF8 (listToStdout.out.data(), (int) listToStdout.out.size()), (folder / "set.ini").loadFileAsString());
    EXPECT_FALSE ((folder / "-").exists());
}

// A new user's configuration folder may not exist yet; the image goes there all the same.
TEST_F (WavtransferCommandLine, AMissingWorkingFolderIsMadeForTheImage)
{
    soxWave ("kick.wav");
    ASSERT_FALSE (configHome.exists());

    const auto run = wavtransfer ({ "build", "kick.wav" });

    EXPECT_EQ (run.exitCode, 0) << run.err;
    EXPECT_TRUE (inspectWaveRomFile (configHome.getChildFile ("rwtemp.rom")).valid);
}
} // namespace
