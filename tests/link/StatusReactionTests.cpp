/*
 * Drives reactToStatus directly with status numbers and values and compares what reaches the
 * display with an expected list, so no module has to produce the status first. Display calls and
 * information boxes land in one string list, which makes their relative order part of each check.
 * The parameterised test also looks at the job's queue and the link's timer, which tell a real
 * reset from a display that merely looks reset. Status 0 depends on what is queued and so has its
 * own test, and the last test compares the returned outcomes.
 */
#include "LinkHarness.h"

#include "link/job/StatusReaction.h"
#include "support/UserMessageRecorder.h"

// What the user sees for each status and what follows it, as the window and the command line
// both get it from reactToStatus.

namespace
{
using namespace LinkStatus;

// Writes every call into one list of events, the information boxes included, in order.
class RecordingDisplay final : public StatusDisplay
{
public:
    void setJobButtonsEnabled (bool enabled) override { events.add (enabled ? "buttons on" : "buttons off"); }
    void setStatusLine (const juce::String& text) override { events.add ("line " + text); }
    void setModuleConnected (bool connected) override { events.add (connected ? "connected on" : "connected off"); }

    // The last three integers are not recorded, so no expectation here covers them.
    void showProgress (juce::Colour colour, const juce::String& text, double fraction, int, int, int) override
    {
        // The colour is written as ARGB hex and the fraction with two decimals: values 3 and 12 on
        // a red bar give "progress ffff0000 Erasing... 0.25".
        events.add ("progress " + colour.toString() + " " + text + " " + juce::String (fraction, 2));
    }

    void hideProgress() override { events.add ("hide"); }
    void requestQuit() override { events.add ("quit"); }

    juce::StringArray events;
};

// One row: the status with its two values, the exact events in order, and whether the queue is
// emptied and a new search started.
struct ReactionCase
{
    int status, value1, value2;
    juce::StringArray events;
    bool resets;
};

// GoogleTest calls this to describe the parameter when a row fails; the rows have no names of
// their own, so the status number identifies them.
void PrintTo (const ReactionCase& testCase, std::ostream* out) { *out << "status " << testCase.status; }

// What a reset shows, in this order; StringArray comparison is order-sensitive, so swapping two
// calls fails the tests.
const juce::StringArray reset { "hide", "connected off", "buttons off" };

juce::StringArray boxThenReset (const juce::String& text)
{
    juce::StringArray events { "box " + text };
    events.addArray (reset);
    return events;
}

class StatusReactionTable : public LinkFixture,
                            public testing::WithParamInterface<ReactionCase>
{
protected:
    RecordingDisplay display;
    // Declared after display, whose list the handler appends to, so it is destroyed before that
    // list is.
    ScopedUserMessageHandler boxes { [this] (const UserMessage& message)
    {
        // Checked inside the handler, so it holds for each box a row brings up.
        EXPECT_EQ (message.icon, UserMessageIcon::info);
        EXPECT_TRUE (message.title.isEmpty());
        display.events.add ("box " + message.text);
    } };
};
} // namespace

TEST_P (StatusReactionTable, ShowsAndDoesWhatTheStatusAsksFor)
{
    const auto& c = GetParam();
    plugIn ({}, quietTiming());

    // A queued command shows whether the reset emptied the queue.
    job->addCommand (ProgramCommand::checkFlash (0));

    reactToStatus (c.status, c.value1, c.value2, *job, display);

    EXPECT_EQ (display.events, c.events);
    // One command was queued above, so 0 means the reset cleared it and 1 means it was left alone.
    EXPECT_EQ (job->getNumCommands(), c.resets ? 0 : 1);
    EXPECT_EQ (link().getState().timerRunning, c.resets);  // the reset's new search
}

// The writeFinished row shows the same three events as a reset, yet expects false: the queue keeps
// its command and no search starts. The noModuleFound row needs a lambda because "quit" follows
// the reset's events. Status 99 stands for a number with no reaction: no events, no reset.
INSTANTIATE_TEST_SUITE_P (Statuses, StatusReactionTable, testing::Values (
    ReactionCase { connected, 0, 0, { "connected on", "buttons on", "line Connected to the Module !" }, false },
    ReactionCase { searching, 0, 0, { "connected off", "buttons off", "line Module Connecting ..." }, false },
    // The search goes on: no box once a second, no reset.
    ReactionCase { outputInUse, 0, 0, { "connected off", "buttons off", "line Another program uses the module's port. Close it." }, false },
    ReactionCase { inputInUse, 0, 0, { "connected off", "buttons off", "line Another program reads the module's input. Close it." }, false },
    // Said as a job starts through another program's connection; the job goes on.
    ReactionCase { outputThroughConnection, 0, 0, { "line Through the sound server: MIDI may break a chunk." }, false },
    ReactionCase { loaderStarted, 0, 0, { "buttons off" }, false },
    ReactionCase { eraseProgress, 3, 12, { "progress ffff0000 Erasing... 0.25" }, false },
    ReactionCase { transferProgress, 4096, 8192, { "progress ff00ff00 Writing... 0.50" }, false },
    ReactionCase { noModuleFound, 0, 0, [] { auto e = boxThenReset ("Please connect device first!"); e.add ("quit"); return e; }(), true },
    ReactionCase { moreThanOneModule, 0, 0, boxThenReset ("There are more than one Flash connected!"), true },
    ReactionCase { emptySectorMap, 0, 0, boxThenReset ("Driver file is breakdown!"), true },
    ReactionCase { noOutputPort, 0, 0, boxThenReset ("Please check whether device is connected or not!"), true },
    ReactionCase { flashCheckFailed, 0, 0, boxThenReset ("Flash ID is not compatible!"), true },
    ReactionCase { notSectorStart, 0, 0, boxThenReset ("Flash offset must at the start of one sector!"), true },
    ReactionCase { nothingToErase, 0, 0, boxThenReset ("Something wrong in program...!"), true },
    ReactionCase { cannotOpenImage, 0, 0, boxThenReset ("Can't open file to program,please ceck whether you has choosen the file you want to write!"), true },
    ReactionCase { noResponse, 0, 0, boxThenReset ("Device no response,Please restart!"), true },
    ReactionCase { writeFinished, 0, 0, { "box Program finished. Please unplug and then plug the power!", "hide", "connected off", "buttons off", "quit" }, false },
    ReactionCase { loaderAcknowledged, 0, 0, {}, false },
    ReactionCase { flashCheckPassed, 0, 0, {}, false },
    ReactionCase { writeLengthChanged, 5000, 0, {}, false },
    ReactionCase { blockComplete, 0, 0, {}, false },
    ReactionCase { 99, 0, 0, {}, false }));

TEST_F (LinkFixture, StatusZero_RunsTheNextCommandThenResetsWhenNoneIsLeft)
{
    plugIn ({}, quietTiming());
    RecordingDisplay display;

    // Kind 99 serves as a marker: finding it as the current command afterwards proves that it was
    // taken from the queue.
    ProgramCommand nothing;
    nothing.kind = 99;
    job->addCommand (nothing);

    EXPECT_EQ (reactToStatus (stepFinished, 0, 0, *job, display), StatusOutcome::carriesOn);
    EXPECT_EQ (job->getCurrentCommand().kind, 99);
    EXPECT_TRUE (display.events.isEmpty());

    // The same status again, now with the queue used up, takes the reset path instead.
    EXPECT_EQ (reactToStatus (stepFinished, 0, 0, *job, display), StatusOutcome::reset);
    EXPECT_EQ (display.events, reset);
    EXPECT_EQ (job->getNumCommands(), 0);
    EXPECT_TRUE (link().getState().timerRunning);
}

// The calls share one job and run in sequence, so each outcome has to come from the status itself,
// even after an earlier reaction has reset the job.
TEST (StatusReaction, Outcomes_TellFinishedAndGivenUpApart)
{
    UserMessageRecorder boxes;
    VirtualModule module;
    StatusRecorder listener;
    ProgramJob job (listener, module.getPorts(), quietTiming());
    RecordingDisplay display;

    EXPECT_EQ (reactToStatus (writeFinished, 0, 0, job, display), StatusOutcome::finished);
    EXPECT_EQ (reactToStatus (noModuleFound, 0, 0, job, display), StatusOutcome::gaveUp);
    EXPECT_EQ (reactToStatus (noResponse, 0, 0, job, display), StatusOutcome::reset);
    EXPECT_EQ (reactToStatus (transferProgress, 1, 2, job, display), StatusOutcome::carriesOn);
    // One box each for writeFinished, noModuleFound and noResponse; transferProgress adds none.
    EXPECT_EQ (boxes.texts().size(), 3u);
}
