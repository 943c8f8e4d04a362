#include "Communication.h"

#include "LinkStatus.h"
#include "PortsToClose.h"
#include "job/ProgramJob.h"

// The link's one timer has two jobs. While no request waits for the module, it is the search
// watchdog: it searches again while nothing answered, and starts a queued job (or searches again)
// once the module answered. While a request waits, it is the reply watch: a step whose module
// stays quiet for more ticks than allowed, or whose request has not left the host in the time its
// bytes allow (a device that took no more), is given up (noResponse).

void communication::timerCallback()
{
    bool searchAgain = false;
    bool runNextCommand = false;

    {
        PortsToClose closing;
        const Guard guard (lock);

        // A tick already on its way when a reply stopped the timer belongs to a period that ended.
        if (! isTimerRunning())
            return;

        if (! connected)
        {
            stopTimer();
            closeOtherPortsLocked (closing);

            if (scanAttempts >= timing.searchesBeforeGivingUp)
            {
                postStatus (LinkStatus::noModuleFound);
                scanAttempts = 0;
                identityReplies = 0;
            }
            else
            {
                postStatus (LinkStatus::searching);
                searchAgain = true;
                ++scanAttempts;
            }
        }
        else if (! replyWatch.isReplyDue())
        {
            stopTimer();
            closeOtherPortsLocked (closing);
            runNextCommand = owner.getNumCommands() > 0;
            searchAgain = ! runNextCommand;
        }
        else if (replyWhileLeaving.has_value() && ! isRequestStillLeaving())
        {
            // No answer followed the reply that came while the request was leaving: it was the answer.
            const auto code = *replyWhileLeaving;
            replyWhileLeaving.reset();
            takeStatusReply (code, closing);
        }
        else if (const auto overdue = moduleOutput != nullptr ? moduleOutput->findOverdueSend() : std::nullopt)
        {
            StepFailure failure { StepFailure::Reason::notSent, 0, requestInFlight() };
            failure.messageBytes = overdue->bytes;
            failure.sendLimitMs = (int) overdue->limit.count();
            closeAfterNoResponse (closing, failure);
        }
        else if (replyWatch.tickHasTimedOut (isRequestStillLeaving()))
        {
            closeAfterNoResponse (closing, { StepFailure::Reason::noReply, 0, requestInFlight() });
        }
    }

    // Outside the lock, which the search and the job's steps take themselves.
    if (searchAgain)
        scanPorts();

    if (runNextCommand)
        owner.runNextCommand();
}

void communication::startReplyWatch()
{
    replyWatch.expectReply();
    replyWhileLeaving.reset();

    // Chunk after chunk the period runs on, so that the module has between the allowed ticks and
    // one more to answer; a watch that was not running starts one.
    if (getTimerInterval() != timing.replyPeriodMs)
        restartTimer (timing.replyPeriodMs);
}

bool communication::isRequestStillLeaving() const
{
    return moduleOutput != nullptr && moduleOutput->isSending();
}

void communication::restartTimer (int periodMs)
{
    stopTimer();
    startTimer (periodMs);
}
