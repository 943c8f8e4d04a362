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
