// Two modules plugged in at once, each `wavtransfer module` of its own with its own flash, as
// software ports on the sequencer or behind two cards: `wavtransfer program` writes the one named
// with --port and no other, and without a name that tells them apart it writes neither.

#include "../link/LinkHarness.h"
#include "link/job/ProgressRecord.h"
#include "support/FlashComparison.h"
#include "support/ProcessesOnTheSequencer.h"
#include "support/WaveRomImageFile.h"

namespace
{
class TwoModulesOnTheSequencer : public ProcessesOnTheSequencer
{
protected:
    void SetUp() override
    {
        // Two cards at once the stand-in has; the real kernel's gadget is one.
        ASSERT_TRUE (runsOnTheSequencerStandIn()) << "run this runner through scripts/with-sequencer.sh";
        ASSERT_TRUE (config.createDirectory());
    }

    // The module's extra options go after its name: a fault, a reply delay.
    ModuleProcess& startModule (const juce::String& name, bool behindACard, const juce::StringArray& more = {})
    {
        auto options = juce::StringArray { "--name", name };

        if (behindACard)
            options.addArray ({ "--card", "--link-rate", "usb" });

        options.addArray (more);
        const auto dump = folder / ("flash of " + juce::String ((int) modules.size()) + ".bin");
        dumps.push_back (dump);
        modules.push_back (std::make_unique<ModuleProcess> (dump, options));
        children.push_back (&modules.back()->program());
        return *modules.back();
    }

    ChildProgram& runProgram (const juce::StringArray& options)
    {
        auto command = juce::StringArray { TORVESK_WAVTRANSFER_PATH, "program", "--image", image.getFullPathName() };
        command.addArray (options);
        programs.push_back (std::make_unique<ChildProgram> (command, juce::StringArray { "XDG_CONFIG_HOME=" + config.getFullPathName() }));
        children.push_back (programs.back().get());
        return *programs.back();
    }

    juce::String outputs() const
    {
        juce::String text;

        for (const auto& program : programs)
            text << "--- program:\n" << program->getOutput();

        for (std::size_t i = 0; i < modules.size(); ++i)
            text << "--- module " << (int) i << ":\n" << modules[i]->getOutput();

        return text;
    }

    // The job's progress record beside rwtemp.rom in the working folder.
    juce::String recordedPortName() const
    {
        const auto loaded = loadProgressRecord (progressRecordFileIn (config.getFullPathName()));
        return loaded.record.has_value() ? loaded.record->portName : "(no record: " + loaded.problem + ")";
    }

    const juce::File config = folder / "config";
    const juce::File image = [this]
    {
        const auto file = folder / "two modules.rom";
        EXPECT_TRUE (writeWaveRomImage (file, 140000, 9));
        return file;
    }();
    std::vector<juce::File> dumps;
    std::vector<std::unique_ptr<ModuleProcess>> modules;
    std::vector<std::unique_ptr<ChildProgram>> programs;
};

struct TwoModulesCase
{
    const char* what;
    const char* first;
    const char* second;
    bool behindCards;
    const char* port;     // --port's name; empty: none
    int programmed;       // -1: neither (status 4)
};

void PrintTo (const TwoModulesCase& c, std::ostream* out) { *out << c.what; }

class ModuleToProgram : public TwoModulesOnTheSequencer,
                        public testing::WithParamInterface<TwoModulesCase> {};
} // namespace

TEST_P (ModuleToProgram, OnlyTheNamedModuleIsWritten)
{
    const auto& c = GetParam();
    const juce::StringArray names { juce::CharPointer_UTF8 (c.first), juce::CharPointer_UTF8 (c.second) };

    // The second answers late: a search that took the last answer would write to it.
    ASSERT_TRUE (startModule (names[0], c.behindCards).isReady()) << outputs();
    ASSERT_TRUE (startModule (names[1], c.behindCards, { "--reply-delay", "150" }).isReady()) << outputs();

    const juce::String port = juce::CharPointer_UTF8 (c.port);
    auto& program = runProgram (port.isEmpty() ? juce::StringArray() : juce::StringArray { "--port", port });
    const auto exitCode = program.waitForExit (120000);

    for (auto& module : modules)
        EXPECT_EQ (module->stop(), 0) << outputs();

    // The name of a module's port as the computer lists it.
    const auto portOf = [&c] (const juce::String& name) { return c.behindCards ? name + " MIDI 1" : name; };

    if (c.programmed < 0)
    {
        EXPECT_EQ (exitCode, 1) << outputs();
        EXPECT_TRUE (program.getOutput().contains ("There are more than one Flash connected!")) << outputs();
        EXPECT_TRUE (program.getOutput().contains (portOf (names[0]).quoted()) && program.getOutput().contains (portOf (names[1]).quoted()))
            << outputs();

        for (auto& module : modules)
        {
            EXPECT_TRUE (module->getOutput().contains ("Identify")) << outputs();
            EXPECT_FALSE (module->getOutput().contains ("Loader")) << outputs();
        }

        return;
    }

    const auto other = 1 - c.programmed;
    EXPECT_EQ (exitCode, 0) << outputs();
    EXPECT_TRUE (program.getOutput().contains ("(" + portOf (names[c.programmed]) + ")")) << outputs();
    EXPECT_TRUE (flashDumpHoldsImage (dumps[(std::size_t) c.programmed], image)) << outputs();
    EXPECT_FALSE (modules[(std::size_t) other]->getOutput().contains ("Identify")) << outputs();
    // A module that erased nothing leaves an empty dump.
    EXPECT_EQ (dumps[(std::size_t) other].getSize(), 0) << outputs();
}

INSTANTIATE_TEST_SUITE_P (Modules, ModuleToProgram, testing::Values (
    TwoModulesCase { "NoPort_Neither", "TorveskA", "TorveskB", false, "", -1 },
    TwoModulesCase { "PortOfTheSecond", "TorveskA", "TorveskB", false, "TorveskB", 1 },
    TwoModulesCase { "SharedPrefix_NoPort_Neither", "Torvesk", "Torvesk 2", false, "", -1 },
    TwoModulesCase { "SharedPrefix_ShorterNamed", "Torvesk 2", "Torvesk", false, "Torvesk", 1 },
    TwoModulesCase { "Cards_NoPort_Neither", "TorveskA", "TorveskB", true, "", -1 },
    TwoModulesCase { "Cards_PortOfTheSecond", "TorveskA", "TorveskB", true, "TorveskB", 1 },
    TwoModulesCase { "Cards_SharedPrefix_PartOfBoth_Neither", "Torvesk", "Torvesk 2", true, "Torvesk", -1 },
    TwoModulesCase { "Cards_SharedPrefix_WholePortName", "Torvesk", "Torvesk 2", true, "Torvesk MIDI 1", 0 }),
    [] (const testing::TestParamInfo<TwoModulesCase>& c) { return std::string (c.param.what); });

// --port TorveskB with both plugged in: B's job stops in its second sector, and the record is B's.
// A later --resume with only A plugged in starts A from the beginning and writes the whole image.
TEST_F (TwoModulesOnTheSequencer, JobOfTheNamedModule_IsRecordedByItsNameAndNotResumedOnTheOther)
{
    ASSERT_TRUE (startModule ("TorveskA", false).isReady()) << outputs();
    auto& second = startModule ("TorveskB", false, { "--fault", "chunk:34:silent" });
    ASSERT_TRUE (second.isReady()) << outputs();

    EXPECT_EQ (runProgram ({ "--port", "TorveskB" }).waitForExit (120000), 1) << outputs();
    EXPECT_EQ (recordedPortName(), "TorveskB") << outputs();
    EXPECT_FALSE (modules[0]->getOutput().contains ("Identify")) << outputs();
    EXPECT_EQ (second.stop(), 0) << outputs();

    auto& resumed = runProgram ({ "--resume" });
    EXPECT_EQ (resumed.waitForExit (120000), 0) << outputs();
    EXPECT_TRUE (resumed.getOutput().contains ("Starting from the beginning")) << outputs();
    EXPECT_TRUE (resumed.getOutput().contains ("(TorveskA)")) << outputs();
    EXPECT_EQ (modules[0]->stop(), 0) << outputs();
    EXPECT_TRUE (flashDumpHoldsImage (dumps[0], image)) << outputs();
}
