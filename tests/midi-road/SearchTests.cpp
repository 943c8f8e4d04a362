// Finding the module through JUCE's real Linux MIDI code while the module process comes, goes and
// answers at awkward moments, on the sequencer stand-in.

#include "../link/LinkHarness.h"
#include "link/ports/ComputerMidiPorts.h"
#include "link/ports/JuceInputThread.h"
#include "support/ChildProgram.h"
#include "support/FlashComparison.h"
#include "support/ModuleProcess.h"
#include "support/ReactingListener.h"
#include "support/StackDumpingTimeLimit.h"
#include "support/WavFileBuilder.h"
#include "support/WaveRomImageFile.h"

#include <csignal>

namespace
{
class SearchOnTheSequencer : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (runsOnTheSequencerStandIn()) << "run this runner through scripts/with-sequencer.sh";
    }

    std::vector<pid_t> processes() const
    {
        std::vector<pid_t> pids;

        for (const auto& module : modules)
            if (module->program().isRunning())
                pids.push_back (module->program().pid());

        if (program != nullptr && program->isRunning())
            pids.push_back (program->pid());

        return pids;
    }

    ModuleProcess& startModule (const juce::StringArray& options = {})
    {
        modules.push_back (std::make_unique<ModuleProcess> (dump, options));
        return *modules.back();
    }

    juce::File writeImage (int size)
    {
        const auto image = folder / "rwtemp.rom";
        imageBytes = randomBytes ((std::size_t) size, 3);
        EXPECT_TRUE (image.replaceWithData (imageBytes.getData(), imageBytes.getSize()));
        return image;
    }

    TemporaryFolder folder;
    const juce::File dump = folder / "flash.bin";
    juce::MemoryBlock imageBytes;
    std::vector<std::unique_ptr<ModuleProcess>> modules;
    std::unique_ptr<ChildProgram> program;
    const StackDumpingTimeLimit limit { 180, [this] { return processes(); } };
};
} // namespace

// wavtransfer program waits for the module, which is plugged in five seconds later.
TEST_F (SearchOnTheSequencer, ModuleStartedFiveSecondsAfterTheProgram_IsFoundAndProgrammed)
{
    Bytes samples (150000);

    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = (std::uint8_t) (i * 7);

    const auto wav = WavFileBuilder().format ({}).data (samples).writeTo (folder / "kick drum.wav");
    const auto config = folder / "config";
    ASSERT_TRUE (config.createDirectory());

    program = std::make_unique<ChildProgram> (juce::StringArray { TORVESK_WAVTRANSFER_PATH, "program", "--port", ModuleProcess::defaultName, wav },
                                              juce::StringArray { "XDG_CONFIG_HOME=" + config.getFullPathName() });
    ASSERT_TRUE (program->waitForOutput ("Module Connecting ...", 10000)) << program->getOutput();
    juce::Thread::sleep (5000);

    auto& module = startModule();
    ASSERT_TRUE (module.isReady()) << module.getOutput();

    EXPECT_EQ (program->waitForExit (60000), 0) << program->getOutput() << "\n--- module:\n" << module.getOutput();
    EXPECT_TRUE (program->getOutput().contains ("Connected to the Module !")) << program->getOutput();
    EXPECT_EQ (module.stop(), 0);
    EXPECT_TRUE (flashDumpHoldsImage (dump, config.getChildFile ("rwtemp.rom")));
}

// While nothing answers, wavtransfer program says what the search sees, once three searches found
// nothing and again each time the outputs change: no port at all, then an interface of another
// name, then none again; the module plugged in at last is programmed.
TEST_F (SearchOnTheSequencer, UnansweredSearch_NamesThePortsItSeesEachTimeTheyChange)
{
    const auto image = folder / "image.rom";
    ASSERT_TRUE (writeWaveRomImage (image, 300000, 3));
    program = std::make_unique<ChildProgram> (
        juce::StringArray { TORVESK_WAVTRANSFER_PATH, "program", "--timeout", "120", "--image", image.getFullPathName() },
        juce::StringArray { "XDG_CONFIG_HOME=" + (folder / "config").getFullPathName() });

    const juce::String noPort = "Searching: no output port at all: is the module, or the MIDI interface it is plugged into, connected?";
    ASSERT_TRUE (program->waitForOutput (noPort + " (--timeout: giving up in ", 30000)) << program->getOutput();

    auto& rack = startModule ({ "--name", "Studio Rack 7" });
    ASSERT_TRUE (rack.isReady()) << rack.getOutput();
    ASSERT_TRUE (program->waitForOutput ("Searching: no port named like the module among: Studio Rack 7 (--timeout: giving up in ", 30000))
        << program->getOutput();

    // Unplugged again, after a few searches that saw the same: the outputs changed back, and the
    // search says so once more.
    juce::Thread::sleep (3500);
    EXPECT_EQ (rack.stop(), 0);
    const auto linesStartingWith = [this] (const juce::String& text)
    {
        int count = 0;

        for (const auto& line : juce::StringArray::fromLines (program->getOutput()))
            count += line.startsWith (text) ? 1 : 0;

        return count;
    };

    for (int tenths = 0; tenths < 300 && linesStartingWith (noPort) < 2; ++tenths)
        juce::Thread::sleep (100);

    EXPECT_EQ (linesStartingWith (noPort), 2) << program->getOutput();
    juce::Thread::sleep (3500);

    auto& module = startModule();
    ASSERT_TRUE (module.isReady()) << module.getOutput();
    EXPECT_EQ (program->waitForExit (60000), 0) << program->getOutput() << "\n--- module:\n" << module.getOutput();
    EXPECT_EQ (module.stop(), 0);

    // Each change said once, however many searches saw it.
    EXPECT_EQ (linesStartingWith (noPort), 2) << program->getOutput();
    EXPECT_EQ (linesStartingWith ("Searching: no port named like the module among: Studio Rack 7 "), 1) << program->getOutput();
    EXPECT_TRUE (program->getOutput().contains ("Connected to the Module !")) << program->getOutput();
    EXPECT_TRUE (flashDumpHoldsImage (dump, image));
}

// Without --timeout the search gives up after the window's hundred searches, and the line says how
// many are left.
TEST_F (SearchOnTheSequencer, UnansweredSearch_WithoutTimeoutSaysTheSearchesLeft)
{
    const auto image = folder / "image.rom";
    ASSERT_TRUE (writeWaveRomImage (image, 300000, 3));
    program = std::make_unique<ChildProgram> (juce::StringArray { TORVESK_WAVTRANSFER_PATH, "program", "--image", image.getFullPathName() },
                                              juce::StringArray { "XDG_CONFIG_HOME=" + (folder / "config").getFullPathName() });

    EXPECT_TRUE (program->waitForOutput ("connected? (giving up after 97 more searches, about one a second)\n", 30000))
        << program->getOutput();
    program->sendSignal (SIGINT);
    EXPECT_EQ (program->waitForExit (30000), 130) << program->getOutput();
}

// --timeout gives the search up after its seconds, with exit 3, long before the window's hundred
// searches; without a module nothing was sent.
TEST_F (SearchOnTheSequencer, Timeout_GivesTheSearchUpEarlyWithExitThree)
{
    const auto image = folder / "image.rom";
    ASSERT_TRUE (writeWaveRomImage (image, 300000, 3));
    const auto started = juce::Time::getMillisecondCounterHiRes();
    program = std::make_unique<ChildProgram> (
        juce::StringArray { TORVESK_WAVTRANSFER_PATH, "program", "--timeout", "4", "--image", image.getFullPathName() },
        juce::StringArray { "XDG_CONFIG_HOME=" + (folder / "config").getFullPathName() });

    EXPECT_EQ (program->waitForExit (60000), 3) << program->getOutput();
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - started, 30000.0) << "the search went on past --timeout";
    EXPECT_TRUE (program->getOutput().endsWith ("wavtransfer program: no module was found within 4 seconds (--timeout; status 2)\n"))
        << program->getOutput();
}

// The module is pulled out in the middle of the write: the link reports that it does not respond,
// searches again, finds it once it is back and the second job writes the whole image.
TEST_F (SearchOnTheSequencer, ModuleKilledDuringTheWrite_IsReportedFoundAgainAndProgrammedAgain)
{
    const auto image = writeImage (2 * 1024 * 1024);

    ComputerMidiPorts ports;
    ReactingListener window;
    ProgramJob job (window, ports, testTiming());
    window.attach (job);

    auto* firstModule = &startModule();
    ASSERT_TRUE (firstModule->isReady()) << firstModule->getOutput();

    int chunksBeforeKill = 0;
    window.onStatus = [&] (int status, int value1, int)
    {
        if (status == LinkStatus::transferProgress && value1 > 4096 && ++chunksBeforeKill == 20)
            firstModule->kill();
    };

    window.sendOnConnect (image);
    job.getLink().scanPorts();

    ASSERT_TRUE (runMessageLoopUntil ([&] { return window.saw (LinkStatus::noResponse); }, 30000));
    EXPECT_EQ (window.boxes.texts(), std::vector<juce::String> { StatusText::noResponse });
    EXPECT_FALSE (window.saw (LinkStatus::writeFinished));

    // Searching again, with nothing to find.
    const auto searchesBefore = window.count (LinkStatus::searching);
    ASSERT_TRUE (runMessageLoopUntil ([&] { return window.count (LinkStatus::searching) >= searchesBefore + 3; }, 10000));

    window.onStatus = {};
    window.sendOnConnect (image);
    auto& secondModule = startModule();
    ASSERT_TRUE (secondModule.isReady()) << secondModule.getOutput();

    ASSERT_TRUE (runMessageLoopUntil ([&] { return window.quitRequested || window.count (LinkStatus::noResponse) > 1; }, 60000))
        << secondModule.getOutput();
    EXPECT_TRUE (window.saw (LinkStatus::writeFinished));
    EXPECT_EQ (window.count (LinkStatus::noResponse), 1);
    EXPECT_EQ (secondModule.stop(), 0);
    EXPECT_TRUE (flashDumpHoldsImage (dump, imageBytes));
}

namespace
{
struct SearchStorm
{
    const char* name;
    int replyDelayMs;
};

void PrintTo (const SearchStorm& storm, std::ostream* out)
{
    *out << storm.name;
}

class SearchStormOnTheSequencer : public SearchOnTheSequencer,
                                  public testing::WithParamInterface<SearchStorm> {};
} // namespace

// Fifty searches one right after the other, each closing the last search's ports and opening new
// ones while the module's answer to the last Identify is on its way: JUCE delivers that answer
// under the lock it also takes to create and delete ports, so a link that opened ports under its
// own lock would deadlock here. The answers are all taken, and the last search's answer connects.
TEST_P (SearchStormOnTheSequencer, FiftySearchesInARow_NoDeadlockAndTheLastAnswerConnects)
{
    auto& module = startModule ({ "--reply-delay", juce::String (GetParam().replyDelayMs) });
    ASSERT_TRUE (module.isReady()) << module.getOutput();

    ComputerMidiPorts ports;
    StatusRecorder recorder;
    ProgramJob job (recorder, ports, quietTiming());
    recorder.job = &job;

    for (int search = 0; search < 50; ++search)
    {
        job.getLink().scanPorts();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    }

    // The last search's answer connects; its status 1 follows on the message thread.
    ASSERT_TRUE (runMessageLoopUntil ([&] { return job.getLink().getState().connected && recorder.saw (LinkStatus::connected); }, 10000))
        << "JUCE's MIDI input thread " << (juceInputThreadRuns() ? "runs" : "is gone") << "\n" << module.getOutput();
    EXPECT_TRUE (job.getLink().getState().hasModuleOutput);
    EXPECT_GE (recorder.count (LinkStatus::connected), 1);
    EXPECT_LE (recorder.count (LinkStatus::connected), 50) << "no answer is counted twice";
    // Each output sends from a thread of its own, and a search that closes the last one's ports
    // drops an Identify that had not left yet: at most one reaches the module per search.
    const auto lines = juce::StringArray::fromLines (module.getOutput());
    const auto identifies = std::count (lines.begin(), lines.end(), "Identify: port 0");
    EXPECT_GE (identifies, 1) << module.getOutput();
    EXPECT_LE (identifies, 50) << module.getOutput();
}

INSTANTIATE_TEST_SUITE_P (AnswersLandingAnywhereInTheNextSearch, SearchStormOnTheSequencer,
                          testing::Values (SearchStorm { "AtOnce", 0 }, SearchStorm { "After1ms", 1 },
                                           SearchStorm { "After2ms", 2 }, SearchStorm { "After5ms", 5 }),
                          [] (const testing::TestParamInfo<SearchStorm>& storm) { return std::string (storm.param.name); });
