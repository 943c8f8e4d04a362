// More than one module plugged in: a search that two of them answer programs neither, a search
// narrowed to one port's name programs that one alone, and the name shown, recorded and resumed
// is always that of the port written to.

#include "LinkHarness.h"

#include "link/job/ProgressRecord.h"
#include "support/ModulesSideBySide.h"

namespace
{
using namespace LinkStatus;

constexpr int kImageSize = 2 * kSectorBytes + 3000;

class TwoModules : public testing::Test
{
protected:
    void TearDown() override
    {
        // The job first: it closes its ports, so that no reply reaches it while the modules go.
        job.reset();
        modules.reset();
    }

    void plugIn (std::vector<VirtualModuleSettings> settings, LinkTiming timing = testTiming())
    {
        modules = std::make_unique<ModulesSideBySide> (std::move (settings));
        job = std::make_unique<ProgramJob> (recorder, *modules, timing);
        recorder.job = job.get();
    }

    communication& link() { return job->getLink(); }

    // The window's "Send to Module", pressed as soon as a module is connected, once. The record
    // is read while the image is written: a write that finishes removes it.
    void sendOnConnect()
    {
        recorder.onStatus = [this] (const PostedStatus& posted)
        {
            if (posted.status == connected && ! queued)
                queued = queueProgramJob (*job, image, recordFile);

            if (posted.status == writingBegins)
                nameRecordedWhileWriting = recordedPortName();
        };
    }

    // The window's reaction to status 4: the queue emptied and a new search.
    void resetOnMoreThanOne()
    {
        recorder.onStatus = [this, send = recorder.onStatus] (const PostedStatus& posted)
        {
            if (send)
                send (posted);

            if (posted.status == moreThanOneModule)
            {
                queued = false;
                job->clearCommands();
                link().scanPorts();
            }
        };
    }

    bool holdsTheImage (int index)
    {
        return modules->module (index).readFlash (kImageByteAddress, imageBytes.getSize()) == imageBytes;
    }

    // Everything but Identify that the module received: the loader, flash checks, erases, chunks.
    int requestsBeyondIdentify (int index)
    {
        EXPECT_TRUE (modules->module (index).waitUntilIdle());
        int count = 0;

        for (const auto& message : modules->module (index).getReceivedMessages())
            if (message.bytes.getSize() <= 5 || (juce::uint8) message.bytes[5] != SysEx::kIdentify)
                ++count;

        return count;
    }

    juce::String recordedPortName() const
    {
        const auto loaded = loadProgressRecord (recordFile);
        return loaded.record.has_value() ? loaded.record->portName : "(no record: " + loaded.problem + ")";
    }

    bool runUntilWritten()
    {
        return runMessageLoopUntil ([this] { return recorder.from (writeFinished).size() >= 2 || recorder.saw (noResponse); });
    }

    TemporaryFolder folder;
    const juce::File recordFile = folder / "rwtemp.progress";
    const juce::MemoryBlock imageBytes = randomBytes (kImageSize, 11);
    const juce::File image = [this]
    {
        const auto file = folder / "rwtemp.rom";
        EXPECT_TRUE (file.replaceWithData (imageBytes.getData(), imageBytes.getSize()));
        return file;
    }();

    StatusRecorder recorder;
    std::unique_ptr<ModulesSideBySide> modules;
    std::unique_ptr<ProgramJob> job;
    bool queued = false;
    juce::String nameRecordedWhileWriting;
};

// Which module a search takes, by the modules' names and the name the user chose (empty: the
// module's words); -1 when two of them answer and neither is taken.
struct ChoiceCase
{
    const char* what;
    std::vector<const char*> names;
    const char* chosenName;
    int programmed;
};

void PrintTo (const ChoiceCase& c, std::ostream* out) { *out << c.what; }

class ModuleChoice : public TwoModules,
                     public testing::WithParamInterface<ChoiceCase>
{
};
} // namespace

TEST_P (ModuleChoice, OnlyTheChosenModuleIsWrittenAndItsNameRecorded)
{
    const auto& c = GetParam();
    juce::StringArray names;

    for (const auto* name : c.names)
        names.add (juce::CharPointer_UTF8 (name));

    plugIn (ModulesSideBySide::named (names));
    link().searchPortsNamed (juce::CharPointer_UTF8 (c.chosenName));
    sendOnConnect();
    link().scanPorts();

    if (c.programmed < 0)
    {
        ASSERT_TRUE (runMessageLoopUntil ([this] { return recorder.saw (moreThanOneModule) || recorder.saw (loaderStarted); }))
            << testing::PrintToString (recorder.statuses);

        // Nothing more comes of this search: no port of either module is kept, and the job queued
        // when the first answer came waits for the new search the window starts.
        const auto state = link().getState();
        EXPECT_FALSE (state.connected);
        EXPECT_FALSE (state.hasModuleInput);
        EXPECT_FALSE (state.hasModuleOutput);
        EXPECT_FALSE (state.timerRunning);
        EXPECT_FALSE (recorder.saw (loaderStarted)) << testing::PrintToString (recorder.statuses);

        for (int i = 0; i < modules->size(); ++i)
            EXPECT_EQ (requestsBeyondIdentify (i), 0) << names[i];

        return;
    }

    ASSERT_TRUE (runUntilWritten()) << testing::PrintToString (recorder.statuses);
    EXPECT_FALSE (recorder.saw (moreThanOneModule));
    EXPECT_TRUE (recorder.saw (writeFinished)) << testing::PrintToString (recorder.statuses);
    EXPECT_EQ (link().getDeviceName(), names[c.programmed]);
    EXPECT_EQ (nameRecordedWhileWriting, names[c.programmed]);
    EXPECT_TRUE (holdsTheImage (c.programmed));

    for (int i = 0; i < modules->size(); ++i)
    {
        if (i != c.programmed)
        {
            EXPECT_EQ (requestsBeyondIdentify (i), 0) << names[i] << " was written to";
        }
    }
}

INSTANTIATE_TEST_SUITE_P (Names, ModuleChoice, testing::Values (
    ChoiceCase { "TwoAnswer_NeitherIsWritten", { "TorveskA", "TorveskB" }, "", -1 },
    ChoiceCase { "ThreeAnswer_NoneIsWritten", { "Dovri 90", "QOR", "Torvesk" }, "", -1 },
    ChoiceCase { "SecondNamed_OnlyTheSecond", { "TorveskA", "TorveskB" }, "TorveskB", 1 },
    ChoiceCase { "FirstNamed_OnlyTheFirst", { "TorveskA", "TorveskB" }, "TorveskA", 0 },
    ChoiceCase { "SharedPrefix_BothAnswer", { "Torvesk", "Torvesk 2" }, "", -1 },
    ChoiceCase { "SharedPrefix_ShorterNamed", { "Torvesk", "Torvesk 2" }, "Torvesk", 0 },
    ChoiceCase { "SharedPrefix_ShorterNamedListedSecond", { "Torvesk 2", "Torvesk" }, "Torvesk", 1 },
    ChoiceCase { "SharedPrefix_LongerNamed", { "Torvesk", "Torvesk 2" }, "Torvesk 2", 1 },
    ChoiceCase { "PartOfBothNamed_BothAnswer", { "Torvesk Müller A", "Torvesk Müller B" }, "Müller", -1 },
    ChoiceCase { "NamesWithBlanksAndDashes", { "-- Torvesk 日本語 --", "-- Torvesk 日本語 -- 2" }, "-- Torvesk 日本語 --", 0 }),
    [] (const testing::TestParamInfo<ChoiceCase>& c) { return std::string (c.param.what); });

// The window searches again after each "There are more than one Flash connected!"; once one module
// is unplugged, the other is taken, shown and recorded with its own name, and a later resume with
// only the first module present starts that one from the beginning.
TEST_F (TwoModules, AfterMoreThanOne_TheSearchGoesOnAndTakesTheModuleLeftByItsName)
{
    auto settings = ModulesSideBySide::named ({ "TorveskA", "TorveskB" });
    settings[1].faults = withFaults ({ "chunk:45:silent" }).faults;
    plugIn (std::move (settings));
    sendOnConnect();
    resetOnMoreThanOne();
    link().scanPorts();

    ASSERT_TRUE (runMessageLoopUntil ([this] { return recorder.count (moreThanOneModule) >= 3; }))
        << testing::PrintToString (recorder.statuses);
    EXPECT_FALSE (recorder.saw (loaderStarted));

    // A leaves; B alone answers the next search and gets the job, which stops in its second sector.
    modules->setPluggedIn (0, false);
    ASSERT_TRUE (runUntilWritten()) << testing::PrintToString (recorder.statuses);
    ASSERT_TRUE (recorder.saw (noResponse)) << testing::PrintToString (recorder.statuses);
    EXPECT_EQ (recordedPortName(), "TorveskB");
    EXPECT_EQ (requestsBeyondIdentify (0), 0);
    EXPECT_FALSE (modules->module (1).getErasedSectors().empty());

    // Now B leaves and A is back: the record is B's, so A's job starts from the beginning.
    recorder.onStatus = [this] (const PostedStatus& posted)
    {
        if (posted.status == writingBegins)
            nameRecordedWhileWriting = recordedPortName();
    };
    modules->setPluggedIn (1, false);
    modules->setPluggedIn (0, true);
    recorder.statuses.clear();
    job->clearCommands();
    link().scanPorts();
    ASSERT_TRUE (runMessageLoopUntil ([this] { return recorder.saw (connected); }));
    ASSERT_EQ (link().getDeviceName(), "TorveskA");

    const auto check = checkProgressRecord (recordFile, describeProgramJob (link().getDeviceName(), image));
    EXPECT_FALSE (check.canGoOn());
    ASSERT_TRUE (queueProgramJob (*job, image, recordFile, check.canGoOn() ? check.confirmed : WrittenBefore {}));
    ASSERT_TRUE (runUntilWritten()) << testing::PrintToString (recorder.statuses);
    EXPECT_TRUE (recorder.saw (writeFinished)) << testing::PrintToString (recorder.statuses);
    EXPECT_TRUE (holdsTheImage (0));
    EXPECT_EQ (nameRecordedWhileWriting, "TorveskA");
}

// One module that answers one Identify more than once is still one module: each answer connects.
TEST_F (TwoModules, OneModuleAnsweringTwice_IsOneModule)
{
    VirtualModuleSettings settings;
    settings.identifyReplies = 3;
    plugIn (ModulesSideBySide::named ({ "TorveskA" }, settings));
    sendOnConnect();
    link().scanPorts();

    ASSERT_TRUE (runUntilWritten()) << testing::PrintToString (recorder.statuses);
    EXPECT_FALSE (recorder.saw (moreThanOneModule));
    EXPECT_TRUE (holdsTheImage (0));
    EXPECT_EQ (nameRecordedWhileWriting, "TorveskA");
}

// "Send to Module" pressed while the window still shows the last search's module, which the user
// has just swapped for another: the job was made for the first (its loader, its record), and the
// second, which answered the next search, is sent nothing.
TEST_F (TwoModules, JobMadeForOneModule_SendsNothingToTheOneSwappedIn)
{
    plugIn (ModulesSideBySide::named ({ "TorveskA", "TorveskB" }));
    modules->setPluggedIn (1, false);
    link().scanPorts();
    ASSERT_TRUE (runMessageLoopUntil ([this] { return recorder.saw (connected); }));
    ASSERT_EQ (link().getDeviceName(), "TorveskA");

    // No message is handled in between: the watchdog's next tick comes after the new search.
    ASSERT_TRUE (queueProgramJob (*job, image, recordFile));
    modules->setPluggedIn (0, false);
    modules->setPluggedIn (1, true);
    link().scanPorts();

    ASSERT_TRUE (runMessageLoopUntil ([this] { return recorder.saw (noOutputPort) || recorder.saw (loaderStarted); }))
        << testing::PrintToString (recorder.statuses);
    EXPECT_FALSE (recorder.saw (loaderStarted)) << testing::PrintToString (recorder.statuses);
    EXPECT_EQ (link().getDeviceName(), "TorveskB");
    EXPECT_EQ (requestsBeyondIdentify (0), 0);
    EXPECT_EQ (requestsBeyondIdentify (1), 0);
}
