#include "ConsoleController.h"

#include "CommandMessages.h"
#include "CountedWords.h"
#include "SearchReport.h"
#include "StatusWords.h"
#include "common/TerminalSafeText.h"

#include "link/CustomMessage.h"
#include "link/LinkStatus.h"
#include "link/job/QueueProgramJob.h"

namespace
{
constexpr const char* loaderTransferText = "Loader...";

// The searches that go unanswered before the user hears what the search sees: a module plugged
// in and switched on answers the first.
constexpr int searchesBeforeTheReport = 3;
} // namespace

ConsoleController::ConsoleController (juce::File imageToProgram, Settings settings)
    : image (std::move (imageToProgram)),
      out (*settings.out),
      verbose (settings.verbose),
      progressRecord (settings.progressRecord),
      resume (settings.resume),
      force (settings.force),
      portName (settings.portName),
      searchTimeoutSeconds (settings.searchTimeoutSeconds),
      startMs (juce::Time::getMillisecondCounterHiRes()),
      progress (*settings.out, settings.style)
{
}

void ConsoleController::handleMessage (const juce::Message& message)
{
    const auto* posted = dynamic_cast<const CCustomMessage*> (&message);

    if (posted == nullptr || job == nullptr || done)
        return;

    logStatus (posted->status, posted->value1, posted->value2);
    notePhase (posted->status, posted->value1, posted->value2);

    // What the window shows in a box is printed, on a line of its own.
    if (reactionTo (posted->status).informationText != nullptr)
        progress.endLine();

    // Status 37 comes before each erase; the terminal also shows the last one done.
    if (posted->status == LinkStatus::allErased)
    {
        const auto rangeBytes = job->getLink().getState().eraseRangeBytes;
        progress.show (juce::Colour (kErasingColour), TRANS (StatusText::erasing), 1.0, rangeBytes, rangeBytes);
    }

    const auto stateSoFar = job->getLink().getState();
    const auto failureSoFar = stateSoFar.lastFailure;

    // No output port: the module's answer to Identify named a port the search did not list.
    if (posted->status == LinkStatus::noOutputPort && stateSoFar.identifiedPortNumber >= stateSoFar.outputsListedWhenIdentified)
    {
        const auto listed = stateSoFar.outputsListedWhenIdentified;
        const auto ports = listed == 0 ? juce::String ("no output port")
                         : listed == 1 ? juce::String ("1 output port (number 0)")
                                       : juce::String (listed) + " output ports (0 to " + juce::String (listed - 1) + ")";
        endingDetail = "the module answered Identify with port number " + juce::String (stateSoFar.identifiedPortNumber)
                       + ", but the search had listed " + ports + ", so no output reaches it";
    }

    // Two modules answered: the user chooses one by its port's name.
    if (posted->status == LinkStatus::moreThanOneModule && stateSoFar.portsOfModulesThatAnswered.size() > 1)
    {
        juce::StringArray quoted;

        for (const auto& name : stateSoFar.portsOfModulesThatAnswered)
            quoted.add (name.quoted());

        endingDetail = "the modules of the ports " + quoted.joinIntoString (" and ")
                       + " both answered, and neither was written to; choose one with --port and its port's name, or unplug the others";
    }

    const auto outcome = reactToStatus (posted->status, posted->value1, posted->value2, *job, *this);
    noteTheRecord();

    if (posted->status == LinkStatus::searching)
        reportTheSearch();

    if (outcome == StatusOutcome::finished)
    {
        finished = true;
        done = true;
        return;
    }

    if (outcome == StatusOutcome::reset || outcome == StatusOutcome::gaveUp)
    {
        endingStatus = posted->status;
        failure = failureSoFar;
        done = true;
        return;
    }

    // The window keeps searching until the other program lets the device go; a command run
    // stops at once and says which program's device it is.
    if (posted->status == LinkStatus::outputInUse || posted->status == LinkStatus::inputInUse)
    {
        endingStatus = posted->status;
        portRefusal = posted->status == LinkStatus::outputInUse ? job->getLink().getOutputRefusal()
                                                                : job->getLink().getInputRefusal();
        done = true;
        return;
    }

    // The window's "Send to Module", pressed as soon as the module is connected.
    if (posted->status == LinkStatus::connected && ! queued)
    {
        queued = true;

        const auto programDespite = [this] (const juce::String& problem)
        {
            const auto risk = problem + ", and a later --resume could trust it over what this job writes";

            if (force)
            {
                progress.endLine();
                printCommandMessage ("warning: " + risk + "; programming all the same (--force)");
                return true;
            }

            recordRefusal = risk + "; nothing was erased. --force programs all the same";
            return false;
        };

        if (! queueProgramJob (*job, image, progressRecord, whereToBegin(), programDespite))
            done = true;
    }
}

// After a few unanswered searches, and again whenever the outputs change (an interface plugged in,
// a program's port that came or went): what the search sees, and how long it goes on.
void ConsoleController::reportTheSearch()
{
    if (++unansweredSearches < searchesBeforeTheReport)
        return;

    const auto state = job->getLink().getState();

    if (reportedOutputs.has_value() && *reportedOutputs == state.outputsOfLastSearch)
        return;

    reportedOutputs = state.outputsOfLastSearch;

    juce::String goesOn;

    if (searchTimeoutSeconds > 0)
    {
        const auto left = juce::jmax (0, searchTimeoutSeconds - (int) ((juce::Time::getMillisecondCounterHiRes() - startMs) / 1000.0));
        goesOn = "--timeout: giving up in " + counted (left, "second", "seconds");
    }
    else
    {
        goesOn = "giving up after " + counted (juce::jmax (0, LinkTiming {}.searchesBeforeGivingUp - state.scanAttempts),
                                               "more search", "more searches") + ", about one a second";
    }

    progress.endLine();
    out << "Searching: " << describeUnansweredSearch (state.outputsOfLastSearch, state.outputsSearchedLast, portName)
        << " (" << goesOn << ")" << std::endl;
}

void ConsoleController::checkTheSearchTime()
{
    if (done || queued || searchTimeoutSeconds <= 0)
        return;

    if (juce::Time::getMillisecondCounterHiRes() - startMs < searchTimeoutSeconds * 1000.0)
        return;

    progress.endLine();
    timedOut = true;
    endingStatus = LinkStatus::noModuleFound;
    done = true;
}

// With --resume: after the sectors the record shows the module confirmed, or from the beginning
// with the reason.
WrittenBefore ConsoleController::whereToBegin()
{
    if (! resume)
        return {};

    const auto check = checkProgressRecord (progressRecord, describeProgramJob (job->getLink().getDeviceName(), image));
    progress.endLine();

    if (check.canGoOn())
    {
        out << "Going on after the " << counted (check.confirmed.sectors, "sector", "sectors") << " ("
            << check.percent << " %) the module confirmed before" << std::endl;
        return check.confirmed;
    }

    const auto why = check.whyFromTheBeginning.isNotEmpty() ? check.whyFromTheBeginning
                                                            : "there is no progress record " + progressRecord.getFullPathName();
    out << "Starting from the beginning: " << escapeControlCharacters (why) << std::endl;
    return {};
}

// What the write's start found about its record, said once each: the image read for it was not
// the one the record was checked against, or the record cannot be kept.
void ConsoleController::noteTheRecord()
{
    const auto* keeper = job->getProgressKeeper();

    if (keeper == nullptr)
        return;

    if (keeper->droppedTheConfirmedPart() && ! toldTheImageChanged)
    {
        toldTheImageChanged = true;
        progress.endLine();
        out << "The image changed after the progress record was checked: writing it from the beginning" << std::endl;
    }

    if (keeper->getSaveProblem().isNotEmpty() && ! toldTheRecordsProblem)
    {
        toldTheRecordsProblem = true;
        progress.endLine();
        printCommandMessage ("warning: the progress record cannot be kept: " + keeper->getSaveProblem()
                             + "; a job that stops cannot be resumed");
    }
}

// Progress statuses come thousands of times; the log shows the steps.
void ConsoleController::logStatus (int status, int value1, int value2)
{
    if (! verbose || status == LinkStatus::eraseProgress || status == LinkStatus::transferProgress
        || status == LinkStatus::blockComplete)
        return;

    const auto seconds = (juce::Time::getMillisecondCounterHiRes() - startMs) / 1000.0;
    progress.endLine();
    printCommandMessage (juce::String (seconds, 3) + " s: " + describeStatusInWords (status, value1, value2));
}

void ConsoleController::notePhase (int status, int value1, int value2)
{
    switch (status)
    {
        case LinkStatus::erasingBegins:     phase = Phase::erasing; break;
        case LinkStatus::writingBegins:     phase = Phase::writing; break;
        case LinkStatus::writeFinished:     phase = Phase::finished; break;
        case LinkStatus::eraseProgress:     sectorsErased = value1; sectorsToErase = value2; break;
        case LinkStatus::allErased:         sectorsErased = sectorsToErase; break;  // the bar shows 100% then
        case LinkStatus::writeLengthChanged: bytesToWrite = value1; break;

        // The loader's transfer, before erasing, is not the image's.
        case LinkStatus::transferProgress:
            if (phase == Phase::writing)
            {
                bytesWritten = value1;
                bytesToWrite = value2;
            }
            break;

        default: break;
    }
}

juce::String ConsoleController::describeInterruption() const
{
    const juce::String programAgain = " and holds no whole image: program it again before you use it.";

    // The same count, and the same percentage, as the progress line showed last.
    const auto percentOf = [] (juce::int64 part, juce::int64 whole)
    {
        return " (" + TerminalProgress::formatPercent (whole > 0 ? (double) part / (double) whole : 0.0) + ")";
    };

    switch (phase)
    {
        case Phase::erasing:
            return "interrupted while erasing: " + juce::String (sectorsErased) + " of " + counted (sectorsToErase, "sector", "sectors")
                   + percentOf (sectorsErased, sectorsToErase) + (sectorsErased == 1 ? " was" : " were")
                   + " erased. The module's flash is partly erased" + programAgain;

        case Phase::writing:
            return "interrupted while writing: " + juce::String (bytesWritten) + " of " + counted (bytesToWrite, "byte", "bytes")
                   + percentOf (bytesWritten, bytesToWrite) + (bytesWritten == 1 ? " was" : " were")
                   + " written. The module's flash is partly written" + programAgain;

        case Phase::finished:
            return "interrupted after the module reported the write finished; the image is in its flash.";

        case Phase::beforeErasing:
        default:
            return "interrupted before anything was erased or written: the module's flash is as it was.";
    }
}

void ConsoleController::setStatusLine (const juce::String& text)
{
    if (text == statusLine)
        return;

    statusLine = text;
    progress.endLine();

    // The window's line is short; here the link says which program's connection, and where.
    if (text == StatusText::throughConnection && job->getLink().getOutputNote().isNotEmpty())
    {
        out << escapeControlCharacters (job->getLink().getOutputNote()) << std::endl;
        return;
    }

    out << escapeControlCharacters (text);

    if (text == StatusText::connected)
        out << "  (" << escapeControlCharacters (job->getLink().getDeviceName()) << ")";

    out << std::endl;
}

void ConsoleController::showProgress (juce::Colour colour, const juce::String& text, double fraction,
                                      int status, int value1, int value2)
{
    if (status == LinkStatus::eraseProgress)
    {
        // Sectors for erasing; in bytes through the size of the range they cover.
        const auto rangeBytes = job->getLink().getState().eraseRangeBytes;
        const auto bytesPerSector = value2 > 0 ? rangeBytes / value2 : 0;
        progress.show (colour, text, fraction, value1 * bytesPerSector, rangeBytes);
        return;
    }

    // The loader's transfer comes before erasing; the window shows it as writing too.
    progress.show (colour, phase == Phase::beforeErasing ? juce::String (loaderTransferText) : text, fraction, value1, value2);
}
