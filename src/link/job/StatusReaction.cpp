#include "StatusReaction.h"

#include "link/LinkStatus.h"
#include "common/UserMessage.h"

#include <array>
#include <functional>

namespace
{
using Change = StatusReaction::Change;
using Progress = StatusReaction::Progress;

StatusReaction failure (int status, const char* text)
{
    StatusReaction row;
    row.status = status;
    row.informationText = text;
    row.resetsAfterFailure = true;
    return row;
}

StatusReaction progress (int status, juce::uint32 colour, const char* text)
{
    StatusReaction row;
    row.status = status;
    row.progress = Progress::show;
    row.progressColour = colour;
    row.progressText = text;
    return row;
}

StatusReaction portInUse (int status, const char* line)
{
    StatusReaction row;
    row.status = status;
    row.jobButtons = Change::off;
    row.statusLine = line;
    row.moduleConnected = Change::off;
    return row;
}

std::array<StatusReaction, 19> makeTable()
{
    StatusReaction runNext;
    runNext.status = LinkStatus::stepFinished;
    runNext.runsNextCommand = true;

    StatusReaction connected;
    connected.status = LinkStatus::connected;
    connected.jobButtons = Change::on;
    connected.statusLine = StatusText::connected;
    connected.moduleConnected = Change::on;

    auto gaveUp = failure (LinkStatus::noModuleFound, "Please connect device first!");
    gaveUp.endsProgram = true;

    StatusReaction searching;
    searching.status = LinkStatus::searching;
    searching.jobButtons = Change::off;
    searching.statusLine = StatusText::connecting;
    searching.moduleConnected = Change::off;

    // Said once as the job starts, and left on the line while it runs: status 1 comes no more.
    StatusReaction throughConnection;
    throughConnection.status = LinkStatus::outputThroughConnection;
    throughConnection.statusLine = StatusText::throughConnection;

    StatusReaction loaderStarted;
    loaderStarted.status = LinkStatus::loaderStarted;
    loaderStarted.jobButtons = Change::off;

    StatusReaction finished;
    finished.status = LinkStatus::writeFinished;
    finished.informationText = StatusText::finished;
    finished.progress = Progress::hide;
    finished.moduleConnected = Change::off;
    finished.jobButtons = Change::off;
    finished.endsProgram = true;

    return { runNext,
             connected,
             gaveUp,
             searching,
             failure (LinkStatus::moreThanOneModule, "There are more than one Flash connected!"),
             failure (LinkStatus::emptySectorMap, "Driver file is breakdown!"),
             loaderStarted,
             failure (LinkStatus::noOutputPort, "Please check whether device is connected or not!"),
             failure (LinkStatus::flashCheckFailed, "Flash ID is not compatible!"),
             failure (LinkStatus::notSectorStart, "Flash offset must at the start of one sector!"),
             failure (LinkStatus::nothingToErase, "Something wrong in program...!"),
             failure (LinkStatus::cannotOpenImage,
                      "Can't open file to program,please ceck whether you has choosen the file you want to write!"),
             finished,
             progress (LinkStatus::eraseProgress, kErasingColour, StatusText::erasing),
             progress (LinkStatus::transferProgress, kWritingColour, StatusText::writing),
             failure (LinkStatus::noResponse, StatusText::noResponse),
             // The search goes on: once the other program lets the device go, the module answers.
             portInUse (LinkStatus::outputInUse, StatusText::outputInUse),
             portInUse (LinkStatus::inputInUse, StatusText::inputInUse),
             throughConnection };
}

void apply (Change change, const std::function<void (bool)>& set)
{
    if (change != Change::unchanged)
        set (change == Change::on);
}
} // namespace

const StatusReaction& reactionTo (int status)
{
    static const auto table = makeTable();
    static const StatusReaction nothing;

    for (const auto& row : table)
        if (row.status == status)
            return row;

    return nothing;
}

void resetAfterFailure (ProgramJob& job, StatusDisplay& display)
{
    display.hideProgress();
    job.clearCommands();
    job.getLink().scanPorts();
    display.setModuleConnected (false);
    display.setJobButtonsEnabled (false);
}

StatusOutcome reactToStatus (int status, int value1, int value2, ProgramJob& job, StatusDisplay& display)
{
    const auto& row = reactionTo (status);
    auto outcome = StatusOutcome::carriesOn;

    if (row.informationText != nullptr)
        showUserMessage (UserMessageIcon::info, {}, TRANS (row.informationText));

    if (row.resetsAfterFailure)
    {
        resetAfterFailure (job, display);
        outcome = StatusOutcome::reset;
    }

    if (row.progress == Progress::show)
    {
        const auto fraction = value2 != 0 ? (double) value1 / (double) value2 : 0.0;
        display.showProgress (juce::Colour (row.progressColour), TRANS (row.progressText), fraction, status, value1, value2);
    }
    else if (row.progress == Progress::hide)
    {
        display.hideProgress();
    }

    apply (row.moduleConnected, [&] (bool on) { display.setModuleConnected (on); });
    apply (row.jobButtons, [&] (bool on) { display.setJobButtonsEnabled (on); });

    if (row.statusLine != nullptr)
        display.setStatusLine (TRANS (row.statusLine));

    if (row.runsNextCommand && job.runNextCommand())
    {
        resetAfterFailure (job, display);
        outcome = StatusOutcome::reset;
    }

    if (row.endsProgram)
    {
        outcome = status == LinkStatus::writeFinished ? StatusOutcome::finished : StatusOutcome::gaveUp;
        display.requestQuit();
    }

    return outcome;
}
