#pragma once

#include "TerminalProgress.h"

#include "link/job/ProgramJob.h"
#include "link/job/StatusReaction.h"
#include "link/protocol/StepFailure.h"

#include <optional>
#include <ostream>

// The console's end of the link: reacts to each status through the same table as the window,
// queues the job once the module has answered, shows the progress on the terminal, and knows how
// far the job came when it is cut short.
class ConsoleController final : public juce::MessageListener,
                                public StatusDisplay
{
public:
    struct Settings
    {
        std::ostream* out = nullptr;  // status lines and progress
        TerminalStyle style;
        bool verbose = false;         // a log line on stderr for each step's status

        // Where the job keeps its progress record (none when empty), and whether it goes on
        // where the record shows an earlier job of the same image to the same module stopped.
        juce::File progressRecord;
        bool resume = false;

        // Whether the job starts when the record of an earlier job cannot be made void.
        bool force = false;

        // The name given with --port (empty: the ports named like the module's), and the
        // seconds the search may take before it gives up (0: the link's searches decide).
        juce::String portName;
        int searchTimeoutSeconds = 0;
    };

    ConsoleController (juce::File imageToProgram, Settings settings);

    void attach (ProgramJob& jobToUse) { job = &jobToUse; }

    bool isDone() const noexcept { return done; }

    // Between the turns of the message loop: a search that took longer than --timeout allows is
    // given up, as the link gives up its last search.
    void checkTheSearchTime();

    // Whether the search was given up because --timeout was reached.
    bool searchTimedOut() const noexcept { return timedOut; }
    bool hasFinished() const noexcept { return finished; }

    // The status that ended a job that did not finish, and what the link knows about why.
    int getEndingStatus() const noexcept { return endingStatus; }
    const StepFailure& getFailure() const noexcept { return failure; }

    // Why the module's output, or its input, could not be opened, when that ended the run.
    const juce::String& getPortRefusal() const noexcept { return portRefusal; }

    // Why the job was not started: an earlier job's record that could not be made void.
    const juce::String& getRecordRefusal() const noexcept { return recordRefusal; }

    // What the link knew beyond the status that ended the run, in words; empty when nothing.
    const juce::String& getEndingDetail() const noexcept { return endingDetail; }

    // What a job cut short by the user leaves on the module, in a sentence.
    juce::String describeInterruption() const;

    void handleMessage (const juce::Message& message) override;

    void setJobButtonsEnabled (bool) override {}
    void setModuleConnected (bool) override {}
    void requestQuit() override {}
    void hideProgress() override { progress.endLine(); }
    void setStatusLine (const juce::String& text) override;
    void showProgress (juce::Colour colour, const juce::String& text, double fraction,
                       int status, int value1, int value2) override;

    void endOutput() { progress.endLine(); }

private:
    enum class Phase
    {
        beforeErasing,
        erasing,
        writing,
        finished
    };

    WrittenBefore whereToBegin();
    void noteTheRecord();
    void logStatus (int status, int value1, int value2);
    void notePhase (int status, int value1, int value2);
    void reportTheSearch();

    const juce::File image;
    std::ostream& out;
    const bool verbose;
    const juce::File progressRecord;
    const bool resume;
    const bool force;
    const juce::String portName;
    const int searchTimeoutSeconds;
    const double startMs;
    ProgramJob* job = nullptr;
    TerminalProgress progress;
    juce::String statusLine;
    bool queued = false;
    bool done = false;
    bool finished = false;
    int endingStatus = -1;
    StepFailure failure;
    juce::String portRefusal;
    juce::String endingDetail;
    juce::String recordRefusal;
    bool toldTheRecordsProblem = false, toldTheImageChanged = false;

    // The unanswered searches so far, and the output ports the last report named.
    int unansweredSearches = 0;
    std::optional<juce::StringArray> reportedOutputs;
    bool timedOut = false;

    Phase phase = Phase::beforeErasing;
    int sectorsErased = 0, sectorsToErase = 0;
    juce::int64 bytesWritten = 0, bytesToWrite = 0;
};
