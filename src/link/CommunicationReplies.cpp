#include "Communication.h"

#include "LinkStatus.h"
#include "protocol/ModuleReply.h"
#include "PortsToClose.h"

// What the module's replies mean. The module answers each chunk, erase and flash check with one
// final status reply, perhaps after replies with code 2 (busy). A reply means something only
// while its request waits for it: a second answer to the same request, and an answer that comes
// after its step was given up, change nothing.

void communication::handleIncomingMidiMessage (MidiInputPort& source, const juce::MidiMessage& message)
{
    // Noted before anything can wait: the request this reply would answer must have left the host
    // by now, not merely by the time the lock is free.
    const auto arrived = Moment::now();
    const auto reply = recogniseReply (message);

    if (reply.kind == ModuleReply::Kind::ignored)
        return;

    PortsToClose closing;
    const Guard guard (lock);

    // A port that was closed, or opened by a search still under way, speaks for no module.
    if (! holdsInput (source))
        return;

    if (reply.kind == ModuleReply::Kind::identifyReply)
    {
        // An answer to a search that has ended, for instance while the job it led to runs, is
        // not a new connection.
        if (isSearchUnderWay())
            acceptIdentifyReply (source, reply.value, closing);

        return;
    }

    handleStatusReply (reply.value, arrived, closing);
}

void communication::handleStatusReply (int code, Moment arrived, PortsToClose& closing)
{
    if (! replyWatch.isReplyDue())
        return;

    const auto replyTiming = moduleOutput != nullptr ? moduleOutput->timingOf (arrived) : MidiSender::ReplyTiming::afterItLeft;

    // The request the link waits for had not begun to leave when this reply arrived: the module
    // cannot be answering it. This is a second answer to the request before. It is not traffic
    // either: the watch goes on counting.
    if (replyTiming == MidiSender::ReplyTiming::beforeItBegan)
        return;

    // While the request was leaving, as the host sees it: a second answer to the request before
    // comes then, and so may the answer itself, when the host sees the send end late (a loaded
    // computer). The answer to the request follows a second answer; nothing follows the answer.
    // The next tick tells which it was.
    if (replyTiming == MidiSender::ReplyTiming::whileItWasLeaving)
    {
        replyWhileLeaving = code;
        return;
    }

    // Whatever came while the request was leaving was a second answer to the one before.
    replyWhileLeaving.reset();
    takeStatusReply (code, closing);
}

void communication::takeStatusReply (int code, PortsToClose& closing)
{
    replyWatch.heardFromTheModule();

    // The module is still at it; its final reply follows.
    if (code == ReplyCode::busy)
        return;

    if (code == ReplyCode::success && block.isActive())
    {
        const auto moreToSend = block.acknowledgeChunk();
        const auto before = step == writeStep ? (int) writtenBefore.bytes : 0;
        postStatus (LinkStatus::transferProgress, block.getPosition() + before, block.getTotal() + before);

        if (moreToSend)
        {
            sendNextChunk();
            return;
        }

        postStatus (LinkStatus::blockComplete);
    }

    onStepReply (code, closing);

    // Nothing more was asked of the module: there is no reply left to watch for.
    if (! replyWatch.isReplyDue())
        stopTimer();
}

void communication::onStepReply (int code, PortsToClose& closing)
{
    const auto request = requestInFlight();
    replyWatch.stop();
    replyWhileLeaving.reset();

    if (code == ReplyCode::failure)
    {
        closeAfterNoResponse (closing, { StepFailure::Reason::gaveUp, code, request });
        return;
    }

    if (code != ReplyCode::success)
    {
        // A refused request was not carried out. For the flash check that means the flash is not
        // supported; anywhere else the image can no longer end up whole in the flash.
        const auto status = step == flashCheckStep ? LinkStatus::flashCheckFailed : LinkStatus::nothingToErase;
        failStepAtTheModule (status, { StepFailure::Reason::refused, code, request });
        return;
    }

    switch (step)
    {
        case loaderStep:
            loaderCopy.reset();
            postStatus (LinkStatus::loaderAcknowledged);
            postStatus (LinkStatus::stepFinished);
            break;

        case flashCheckStep:
            postStatus (LinkStatus::flashCheckPassed);
            postStatus (LinkStatus::stepFinished);
            break;

        case eraseStep:
            if (! eraseNextSector() && step == eraseStep)
                startWritingTheImage();
            break;

        case writeStep:
            postStatus (LinkStatus::writeFinished);
            postStatus (LinkStatus::stepFinished);
            step = idle;
            break;

        default:
            break;
    }
}

ModuleRequest communication::requestInFlight() const
{
    switch (step)
    {
        case loaderStep:
            return { ModuleRequest::Kind::loaderChunk, block.getChunkNumber(), block.getChunkCount() };

        case flashCheckStep:
            return { ModuleRequest::Kind::flashCheck };

        case eraseStep:
            // The erase was counted as sent: the next sector is the one after it.
            return { ModuleRequest::Kind::erase, nextSector - firstSector + writtenBefore.sectors,
                     endSector - firstSector + writtenBefore.sectors, nextSector - 1 };

        case writeStep:
        {
            const auto chunksBefore = (int) (writtenBefore.bytes / (juce::int64) SysEx::kChunkSize);
            return { ModuleRequest::Kind::imageChunk, block.getChunkNumber() + chunksBefore, block.getChunkCount() + chunksBefore };
        }

        default:
            return {};
    }
}
