// The programming job through JUCE's real Linux MIDI code, with the software module as a process
// of its own: the link in this process or wavtransfer program in another, both on the sequencer
// stand-in.

#include "../link/LinkHarness.h"
#include "link/job/ProgressRecord.h"
#include "link/job/QueueProgramJob.h"
#include "link/ports/ComputerMidiPorts.h"
#include "support/ChildProgram.h"
#include "support/FlashComparison.h"
#include "support/ModuleProcess.h"
#include "support/ProcessesOnTheSequencer.h"
#include "support/ReactingListener.h"
#include "support/RunProgram.h"
#include "support/StackDumpingTimeLimit.h"
#include "support/WavFileBuilder.h"
#include "support/WaveRomImageFile.h"

#include <csignal>
#include <random>

namespace
{
using ProgrammingOnTheSequencer = ProcessesOnTheSequencer;

// 16-bit mono WAV files of noise, as many frames in all as asked.
juce::StringArray writeNoiseWavFiles (const juce::File& folder, int files, int framesEach)
{
    juce::StringArray paths;
    std::mt19937 random (7);

    for (int i = 0; i < files; ++i)
    {
        Bytes samples ((std::size_t) framesEach * 2);

        for (auto& byte : samples)
            byte = (std::uint8_t) (random() & 0xFF);

        paths.add (WavFileBuilder().format ({}).data (samples).writeTo (folder.getChildFile ("noise " + juce::String (i + 1) + ".wav")));
    }

    return paths;
}
} // namespace

class ImageSizeOnTheSequencer : public ProgrammingOnTheSequencer,
                                public testing::WithParamInterface<int> {};

// The link of this process finds the module process, sends the loader, checks the flash, erases
// and writes; every status comes as with the module in the same process.
TEST_P (ImageSizeOnTheSequencer, LinkProgramsTheModuleProcess_FlashHoldsTheImage)
{
    const auto imageSize = GetParam();
    const auto dump = folder / "flash.bin";
    ModuleProcess module (dump);
    children.push_back (&module.program());
    ASSERT_TRUE (module.isReady()) << module.getOutput();

    const auto image = folder / "rwtemp.rom";
    const auto bytes = randomBytes ((std::size_t) imageSize, (unsigned) imageSize);
    ASSERT_TRUE (image.replaceWithData (bytes.getData(), bytes.getSize()));

    ComputerMidiPorts ports;
    StatusRecorder recorder;
    ProgramJob job (recorder, ports, testTiming());
    recorder.job = &job;
    recorder.onStatus = [&] (const PostedStatus& posted)
    {
        if (posted.status == LinkStatus::connected && job.getNumCommands() == 0)
            queueProgramJob (job, image);
    };

    job.getLink().scanPorts();

    ASSERT_TRUE (runMessageLoopUntil ([&] { return recorder.from (LinkStatus::writeFinished).size() >= 2
                                                   || recorder.saw (LinkStatus::noResponse); }, 120000))
        << module.getOutput();

    // After the run the link searches again; those statuses are not the run's.
    const auto expected = expectedWholeRun (imageSize);
    auto run = recorder.from (LinkStatus::loaderStarted);
    run.resize (std::min (run.size(), expected.size()));
    EXPECT_EQ (run, expected);
    EXPECT_EQ (module.stop(), 0) << module.getOutput();
    EXPECT_TRUE (flashDumpHoldsImage (dump, bytes)) << module.getOutput();
}

INSTANTIATE_TEST_SUITE_P (OneByteAndOneByteBeyondASector, ImageSizeOnTheSequencer, testing::Values (1, 131073),
                          [] (const testing::TestParamInfo<int>& size) { return juce::String (size.param).toStdString() + "Bytes"; });

// wavtransfer program builds a full image (about 26 MB) from WAV files and programs it into the
// module process, as a user would with the hardware.
TEST_F (ProgrammingOnTheSequencer, WavtransferProgram_ProgramsAFullImageIntoTheModuleProcess)
{
    const auto dump = folder / "flash.bin";
    ModuleProcess module (dump);
    children.push_back (&module.program());
    ASSERT_TRUE (module.isReady()) << module.getOutput();

    // 5 × 2,590,000 frames of 16 bits, the silent frames and the header: 26,031,168 bytes, just
    // below the 26,083,328 bytes the job writes.
    auto command = juce::StringArray { TORVESK_WAVTRANSFER_PATH, "program", "--port", ModuleProcess::defaultName };
    command.addArray (writeNoiseWavFiles (folder.get(), 5, 2590000));

    const auto config = folder / "config";
    ASSERT_TRUE (config.createDirectory());
    ChildProgram program (command, { "XDG_CONFIG_HOME=" + config.getFullPathName() });
    children.push_back (&program);

    EXPECT_EQ (program.waitForExit (180000), 0) << program.getOutput() << "\n--- module:\n" << module.getOutput();
    EXPECT_TRUE (program.getOutput().contains ("Program finished. Please unplug and then plug the power!")) << program.getOutput();

    const auto image = config.getChildFile ("rwtemp.rom");
    EXPECT_EQ (image.getSize(), 26031168);
    EXPECT_EQ (module.stop(), 0) << module.getOutput();
    EXPECT_TRUE (module.getOutput().contains ("Write: chunk 6144 at word ")) << module.getOutput();
    EXPECT_TRUE (flashDumpHoldsImage (dump, image));
}

// A module behind ports of another name (a MIDI interface the user named): wavtransfer program
// --port takes them, with a warning that they are not named like the module's.
TEST_F (ProgrammingOnTheSequencer, WavtransferProgramPort_TakesPortsOfAnyNameWithAWarning)
{
    const auto dump = folder / "flash.bin";
    ModuleProcess module (dump, { "--name", "Studio Rack 7" });
    children.push_back (&module.program());
    ASSERT_TRUE (module.isReady()) << module.getOutput();

    const auto image = folder / "image.rom";
    ASSERT_TRUE (writeWaveRomImage (image, 300000, 3));

    ChildProgram program ({ TORVESK_WAVTRANSFER_PATH, "program", "--port", "Rack 7", "--image", image.getFullPathName() },
                          { "XDG_CONFIG_HOME=" + (folder / "config").getFullPathName() });
    children.push_back (&program);

    EXPECT_EQ (program.waitForExit (60000), 0) << program.getOutput() << "\n--- module:\n" << module.getOutput();
    EXPECT_TRUE (program.getOutput().contains ("wavtransfer program: warning: the ports named like \"Rack 7\" (Studio Rack 7) are not "
                                               "named like the module's (\"Torvesk\", \"Dovri\" or \"QOR\"); searching there anyway\n"))
        << program.getOutput();
    EXPECT_TRUE (program.getOutput().contains ("Connected to the Module !  (Studio Rack 7)")) << program.getOutput();
    EXPECT_EQ (module.stop(), 0) << module.getOutput();
    EXPECT_TRUE (flashDumpHoldsImage (dump, image));
}

// A port name with a control character acts on no terminal: the module's lines, ports (as text;
// as JSON the name stays whole, as a \\u escape that every JSON reader takes) and program's lines
// that name the port show it escaped.
namespace
{
struct ControlNameCase
{
    const char* name;
    juce::juce_wchar control;
    juce::String shownAs;    // the control character as the lines show it
    juce::String inJson;     // and as ports --json writes it
};

void PrintTo (const ControlNameCase& named, std::ostream* out) { *out << named.name; }

const ControlNameCase controlNameCases[] = {
    { "Escape", 0x1B, "\\e", "\\u001b" },
    { "Bell", 0x07, "\\x07", "\\u0007" },
};
} // namespace

class PortNameWithControlCharacter : public ProgrammingOnTheSequencer,
                                     public testing::WithParamInterface<ControlNameCase> {};

TEST_P (PortNameWithControlCharacter, ShownEscapedByModulePortsAndProgram)
{
    const auto control = juce::String::charToString (GetParam().control);
    const juce::String name = "Studio" + control + "[31mRack 7";
    const juce::String shown = "Studio" + GetParam().shownAs + "[31mRack 7";
    const auto dump = folder / "flash.bin";
    ModuleProcess module (dump, { "--name", name });
    children.push_back (&module.program());
    ASSERT_TRUE (module.isReady()) << module.getOutput();

    const auto text = runProgram ({ TORVESK_WAVTRANSFER_PATH, "ports" }, juce::ChildProcess::wantStdOut);
    EXPECT_TRUE (text.output.contains ("  " + shown + "  (")) << text.output;

    const auto json = runProgram ({ TORVESK_WAVTRANSFER_PATH, "ports", "--json" }, juce::ChildProcess::wantStdOut);
    EXPECT_TRUE (json.output.contains ("\"Studio" + GetParam().inJson + "[31mRack 7\"")) << json.output;
    const auto parsed = juce::JSON::parse (json.output);
    ASSERT_TRUE (parsed["inputs"].isArray()) << json.output;
    EXPECT_TRUE (std::any_of (parsed["inputs"].getArray()->begin(), parsed["inputs"].getArray()->end(),
                              [&] (const juce::var& port) { return port["name"].toString() == name; }))
        << json.output;

    const auto image = folder / "image.rom";
    ASSERT_TRUE (writeWaveRomImage (image, 300000, 3));
    ChildProgram program ({ TORVESK_WAVTRANSFER_PATH, "program", "--port", "Rack 7", "--image", image.getFullPathName() },
                          { "XDG_CONFIG_HOME=" + (folder / "config").getFullPathName() });
    children.push_back (&program);
    EXPECT_EQ (program.waitForExit (60000), 0) << program.getOutput() << "\n--- module:\n" << module.getOutput();
    EXPECT_TRUE (program.getOutput().contains ("ports named like \"Rack 7\" (" + shown + ")")) << program.getOutput();
    EXPECT_TRUE (program.getOutput().contains ("Connected to the Module !  (" + shown + ")")) << program.getOutput();

    // A progress record of another module with such a name: the reason for starting anew names it.
    const auto config = folder / "config";
    ASSERT_TRUE (config.createDirectory());
    ASSERT_TRUE (saveProgressRecord (describeProgramJob (name + " B", image), progressRecordFileIn (config.getFullPathName())));
    ChildProgram resumed ({ TORVESK_WAVTRANSFER_PATH, "program", "--resume", "--port", "Rack 7", "--image", image.getFullPathName() },
                          { "XDG_CONFIG_HOME=" + config.getFullPathName() });
    children.push_back (&resumed);
    EXPECT_EQ (resumed.waitForExit (60000), 0) << resumed.getOutput() << "\n--- module:\n" << module.getOutput();
    EXPECT_TRUE (resumed.getOutput().contains ("is of another module (" + shown + " B)\n")) << resumed.getOutput();
    EXPECT_EQ (module.stop(), 0) << module.getOutput();

    EXPECT_TRUE (module.getOutput().contains (shown + ": listening on port ")) << module.getOutput();

    for (const auto& output : { text.output, json.output, program.getOutput(), resumed.getOutput(), module.getOutput() })
        EXPECT_FALSE (output.containsChar (GetParam().control)) << output;
}

INSTANTIATE_TEST_SUITE_P (Names, PortNameWithControlCharacter, testing::ValuesIn (controlNameCases),
                          [] (const testing::TestParamInfo<ControlNameCase>& named) { return std::string (named.param.name); });

// A job the module stopped answering goes on with --resume where the module stopped confirming:
// the last line says how far it got, and the next run erases and writes only the rest. The module
// process keeps its flash between the two runs, as a chip does.
TEST_F (ProgrammingOnTheSequencer, WavtransferProgramResume_GoesOnWhereTheModuleStoppedAndTheFlashHoldsTheImage)
{
    const auto dump = folder / "flash.bin";
    ModuleProcess module (dump, { "--fault", "chunk:70:silent" });
    children.push_back (&module.program());
    ASSERT_TRUE (module.isReady()) << module.getOutput();

    // 4 sectors: 3 whole ones and 1,000 bytes of a fourth.
    const auto image = folder / "my image.rom";
    ASSERT_TRUE (writeWaveRomImage (image, 3 * 131072 + 1000, 5));
    const auto config = folder / "config";
    ASSERT_TRUE (config.createDirectory());
    const juce::StringArray environment { "XDG_CONFIG_HOME=" + config.getFullPathName() };

    ChildProgram failing ({ TORVESK_WAVTRANSFER_PATH, "program", "--image", image.getFullPathName() }, environment);
    children.push_back (&failing);
    EXPECT_EQ (failing.waitForExit (60000), 1) << failing.getOutput();
    EXPECT_TRUE (failing.getOutput().contains ("the module did not answer chunk 70 of 97 of the image; the module confirmed 2 of 4 sectors "
                                               "whole; the same command with --resume goes on from there\n"))
        << failing.getOutput();
    EXPECT_TRUE (config.getChildFile ("rwtemp.progress").existsAsFile());

    ChildProgram resumed ({ TORVESK_WAVTRANSFER_PATH, "program", "--resume", "--image", image.getFullPathName() }, environment);
    children.push_back (&resumed);
    EXPECT_EQ (resumed.waitForExit (60000), 0) << resumed.getOutput() << "\n--- module:\n" << module.getOutput();
    EXPECT_TRUE (resumed.getOutput().contains ("Going on after the 2 sectors (66 %) the module confirmed before\n")) << resumed.getOutput();
    EXPECT_FALSE (config.getChildFile ("rwtemp.progress").exists()) << "a finished write leaves no record";

    // With nothing to go on from, --resume runs the whole job and says why.
    ChildProgram again ({ TORVESK_WAVTRANSFER_PATH, "program", "--resume", "--image", image.getFullPathName() }, environment);
    children.push_back (&again);
    EXPECT_EQ (again.waitForExit (60000), 0) << again.getOutput();
    EXPECT_TRUE (again.getOutput().contains ("Starting from the beginning: there is no progress record "
                                             + config.getChildFile ("rwtemp.progress").getFullPathName() + "\n"))
        << again.getOutput();

    EXPECT_EQ (module.stop(), 0) << module.getOutput();
    EXPECT_TRUE (flashDumpHoldsImage (dump, image));

    // The first run erased the four sectors, the second the third and fourth only, the third all four.
    const auto moduleLines = juce::StringArray::fromLines (module.getOutput());
    const auto erasesOf = [&moduleLines] (const juce::String& wordAddress)
    {
        return (int) std::count_if (moduleLines.begin(), moduleLines.end(),
                                    [&] (const juce::String& line) { return line.endsWith ("Erase: sector at word " + wordAddress); });
    };
    EXPECT_EQ (erasesOf ("0x5010000"), 2) << module.getOutput();
    EXPECT_EQ (erasesOf ("0x5020000"), 2) << module.getOutput();
    EXPECT_EQ (erasesOf ("0x5030000"), 3) << module.getOutput();
    EXPECT_EQ (erasesOf ("0x5040000"), 3) << module.getOutput();
}

// The module ends in order on each of the system's requests, as a user or a service manager sends
// them: it says which one, closes its ports, writes its flash dump and exits with 0.
struct ModuleEnding
{
    const char* name;
    int signal;
};

class ModuleEndingOnTheSequencer : public ProgrammingOnTheSequencer,
                                   public testing::WithParamInterface<ModuleEnding> {};

TEST_P (ModuleEndingOnTheSequencer, SaysWhichRequestEndedItAndWritesItsFlashDump)
{
    const auto dump = folder / "flash.bin";
    ModuleProcess module (dump);
    children.push_back (&module.program());
    ASSERT_TRUE (module.isReady()) << module.getOutput();

    const auto image = folder / "image.rom";
    ASSERT_TRUE (writeWaveRomImage (image, 300000, 9));
    ChildProgram program ({ TORVESK_WAVTRANSFER_PATH, "program", "--image", image.getFullPathName() },
                          { "XDG_CONFIG_HOME=" + (folder / "config").getFullPathName() });
    children.push_back (&program);
    ASSERT_EQ (program.waitForExit (60000), 0) << program.getOutput();

    module.program().sendSignal (GetParam().signal);
    EXPECT_EQ (module.program().waitForExit (20000), 0) << module.getOutput();
    EXPECT_TRUE (module.getOutput().contains (juce::String ("\nEnding on ") + GetParam().name + "\nFlash dump: ")) << module.getOutput();
    EXPECT_TRUE (flashDumpHoldsImage (dump, image));
}

INSTANTIATE_TEST_SUITE_P (Requests, ModuleEndingOnTheSequencer,
                          testing::Values (ModuleEnding { "SIGINT", SIGINT }, ModuleEnding { "SIGTERM", SIGTERM },
                                           ModuleEnding { "SIGHUP", SIGHUP }),
                          [] (const testing::TestParamInfo<ModuleEnding>& ending) { return std::string (ending.param.name); });

// The module answers one chunk twice. Its second answer arrives while the host sends the next
// chunk: the host must not take it for that chunk's answer, or it runs one reply ahead and never
// notices a later chunk the module leaves undone. "Program finished" comes exactly when the
// module's flash holds the image. The module sits behind a USB interface, as the hardware does:
// the next chunk then takes the cable's time to leave, and a second answer that comes meanwhile
// is told apart. (Between two programs on the sequencer a chunk leaves at once, and a second
// answer that the input thread delivers only after the next chunk has left cannot be told from
// that chunk's answer on a loaded computer: no reply names its request.)
struct SecondAnswerRun
{
    const char* name;
    juce::StringArray faults;
    int exitCode;
    const char* lastWords;
};

void PrintTo (const SecondAnswerRun& run, std::ostream* out) { *out << run.name; }

class SecondAnswerOnTheSequencer : public ProgrammingOnTheSequencer,
                                   public testing::WithParamInterface<SecondAnswerRun> {};

TEST_P (SecondAnswerOnTheSequencer, ProgramFinishesOnlyWithTheImageInTheFlash)
{
    const auto& run = GetParam();
    juce::StringArray options { "--card", "--link-rate", "usb" };

    for (const auto& fault : run.faults)
        options.addArray ({ "--fault", fault });

    const auto dump = folder / "flash.bin";
    ModuleProcess module (dump, options);
    children.push_back (&module.program());
    ASSERT_TRUE (module.isReady()) << module.getOutput();

    // 4 sectors, 128 chunks.
    const auto image = folder / "-second answer é.rom";
    ASSERT_TRUE (writeWaveRomImage (image, 4 * 131072, 23));
    ChildProgram program ({ TORVESK_WAVTRANSFER_PATH, "program", "--image", image.getFullPathName() },
                          { "XDG_CONFIG_HOME=" + (folder / "config").getFullPathName() });
    children.push_back (&program);

    EXPECT_EQ (program.waitForExit (60000), run.exitCode) << program.getOutput() << "\n--- module:\n" << module.getOutput();
    EXPECT_TRUE (program.getOutput().contains (run.lastWords)) << program.getOutput();
    EXPECT_EQ (module.stop(), 0) << module.getOutput();

    const auto finished = program.getOutput().contains ("Program finished");
    EXPECT_EQ (finished, (bool) flashDumpHoldsImage (dump, image)) << program.getOutput();
}

INSTANTIATE_TEST_SUITE_P (
    Faults, SecondAnswerOnTheSequencer,
    testing::Values (
        SecondAnswerRun { "ThenEveryAnswer", { "chunk:10:twice" }, 0, "Program finished. Please unplug and then plug the power!" },
        SecondAnswerRun { "ThenBusyAndTheFinalAnswer", { "chunk:10:twice", "chunk:20:busy" }, 0,
                          "Program finished. Please unplug and then plug the power!" },
        SecondAnswerRun { "ThenAChunkUnanswered", { "chunk:10:twice", "chunk:20:silent" }, 1,
                          "the module did not answer chunk 20 of 128 of the image" },
        SecondAnswerRun { "ThenAChunkOnlyBusy", { "chunk:10:twice", "chunk:20:code=2" }, 1,
                          "the module did not answer chunk 20 of 128 of the image" },
        SecondAnswerRun { "ThenAChunkBusyThenNothing", { "chunk:10:twice", "chunk:20:busy-silent" }, 1,
                          "the module did not answer chunk 20 of 128 of the image" }),
    [] (const testing::TestParamInfo<SecondAnswerRun>& run) { return std::string (run.param.name); });
