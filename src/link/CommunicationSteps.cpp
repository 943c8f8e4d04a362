#include "Communication.h"

#include "LinkStatus.h"
#include "PortsToClose.h"

#include "common/RegularFile.h"

#include <limits>

// The job's steps: the loader, the flash check, and the write command's planning, erasing and
// writing; and how a step ends when it fails.

namespace
{
// The flash is paged in 128 KiB; a page is 0x10000 words.
constexpr juce::int64 kPageBytes = 0x20000;
constexpr juce::int64 kPageWords = 0x10000;

// The whole file, or false when it cannot be opened or read. A file too large for the transfer's
// 32-bit counts cannot be programmed either.
bool readWholeFile (const juce::String& path, juce::MemoryBlock& destination)
{
    if (path.isEmpty())
        return false;

    // Only a regular file: a device such as /dev/zero would be read without end.
    const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (path);
    return RegularFile::readWhole (file, std::numeric_limits<int>::max(), destination);
}
} // namespace

void communication::sendLoader (const void* data, int length, const juce::String& madeFor)
{
    const Guard guard (lock);

    // A new job. The transfer, if any, reads the copy that is replaced here.
    freeStepData();
    lastFailure = {};

    // The job was made while another module was connected (it was swapped for this one between
    // two searches): its loader and its progress record are that module's, so this module's
    // output is not the job's.
    if (madeFor.isNotEmpty() && madeFor != deviceName)
    {
        failStep (LinkStatus::noOutputPort);
        return;
    }

    if (data != nullptr && length > 0)
        loaderCopy.replaceAll (data, (std::size_t) length);

    sectorTable = readSectorTable (loaderCopy.getData(), loaderCopy.getSize());

    if (sectorTable.empty())
    {
        failStep (LinkStatus::emptySectorMap);
        return;
    }

    step = loaderStep;

    // The job's road, told once as it starts: another program's connection carries it.
    outputNote = {};

    if (moduleOutput != nullptr)
        if (const auto found = outputNotes.find (moduleOutput->getDeviceInfo().identifier); found != outputNotes.end())
        {
            outputNote = found->second;
            postStatus (LinkStatus::outputThroughConnection);
        }

    sendBlock (static_cast<const juce::uint8*> (loaderCopy.getData()), 0, (int) loaderCopy.getSize(), false);

    if (connected)
        postStatus (LinkStatus::loaderStarted);
}

void communication::sendFlashCheck (int argument)
{
    const Guard guard (lock);

    if (moduleOutput == nullptr)
    {
        failStep (LinkStatus::noOutputPort);
        return;
    }

    step = flashCheckStep;

    if (sendToModule (SysEx::writeFlashCheck (messageBuffer.data(), messageBuffer.size(), argument)))
        startReplyWatch();
}

std::optional<juce::MemoryBlock> communication::readImageForWrite (const juce::String& path)
{
    juce::MemoryBlock loaded;

    if (! readWholeFile (path, loaded))
        return std::nullopt;

    return loaded;
}

void communication::startWrite (const juce::String& path, int page, int fileOffsetWords, int flashOffsetWords, int lengthWords,
                                WrittenBefore before)
{
    // Read before the lock is taken: the module's replies need not wait for the disk.
    startWriteOf (readImageForWrite (path), page, fileOffsetWords, flashOffsetWords, lengthWords, before);
}

void communication::startWriteOf (std::optional<juce::MemoryBlock> image, int page, int fileOffsetWords, int flashOffsetWords,
                                  int lengthWords, WrittenBefore before)
{
    const Guard guard (lock);
    freeStepData();

    if (! image.has_value())
    {
        failStep (LinkStatus::cannotOpenImage);
        return;
    }

    auto& loaded = *image;
    imageFile.swapWith (loaded);
    step = eraseStep;
    writtenBefore = before;

    flashPage = page;
    fileOffset = (juce::int64) fileOffsetWords * 2;
    flashOffset = (juce::int64) flashOffsetWords * 2;
    requestedLength = (juce::int64) lengthWords * 2;
    baseAddress = flashPage * kPageBytes + flashOffset;

    planWrite();
}

void communication::planWrite()
{
    const auto plan = planWriteRange (sectorTable, { flashOffset, baseAddress, fileOffset,
                                                     (juce::int64) imageFile.getSize(), requestedLength });

    if (plan.result == WritePlan::Result::notSectorStart)
    {
        failStep (LinkStatus::notSectorStart);
        return;
    }

    firstSector = plan.firstSector;
    endSector = plan.endSector;
    eraseEndAddress = plan.endAddress;
    writeLength = plan.writeLength;

    if (plan.lengthBeyondFile)
        postStatus (LinkStatus::lengthBeyondFile);

    if (plan.rangeShortened)
        postStatus (LinkStatus::rangeShortened);

    if (plan.writeLengthChanged)
        postStatus (LinkStatus::writeLengthChanged, (int) writeLength);

    if (plan.result == WritePlan::Result::nothingToErase)
    {
        failStep (LinkStatus::nothingToErase);
        return;
    }

    nextSector = firstSector;
    postStatus (LinkStatus::erasingBegins);
    eraseNextSector();
}

bool communication::eraseNextSector()
{
    if (nextSector == endSector)
    {
        postStatus (LinkStatus::allErased);
        return false;
    }

    postStatus (LinkStatus::eraseProgress, nextSector - firstSector + writtenBefore.sectors,
                endSector - firstSector + writtenBefore.sectors);

    const auto word = flashPage * kPageWords + sectorTable[(std::size_t) nextSector].start / 2;

    if (! sendToModule (SysEx::writeEraseSector (messageBuffer.data(), messageBuffer.size(), (juce::uint32) word)))
        return false;

    ++nextSector;

    // Each erase starts the reply period afresh.
    restartTimer (timing.replyPeriodMs);
    startReplyWatch();
    return true;
}

void communication::startWritingTheImage()
{
    // The plan leaves something to write only when the file holds data after its offset, so the
    // first byte written lies inside the file.
    jassert (fileOffset < (juce::int64) imageFile.getSize() && writeLength > 0);

    step = writeStep;
    postStatus (LinkStatus::writingBegins);
    sendBlock (static_cast<const juce::uint8*> (imageFile.getData()) + fileOffset, baseAddress, (int) writeLength, true);
}

void communication::failStep (int status)
{
    postStatus (status);
    stopTimer();
    freeStepData();

    // A failed step ends the job; left active, its replies would still be taken for answers.
    step = idle;
    replyWatch.stop();
}

void communication::failStepAtTheModule (int status, StepFailure failure)
{
    lastFailure = failure;
    failStep (status);
}

void communication::closeAfterNoResponse (PortsToClose& closing, StepFailure failure)
{
    lastFailure = failure;
    postStatus (LinkStatus::noResponse);
    stopTimer();

    closing.waitBeforeClosing (timing.closingWaitMs);
    takeOutModulePorts (closing, true);
    freeStepData();

    // The step is over: a reply that still comes for it changes nothing.
    step = idle;
    replyWatch.stop();
}

void communication::freeStepData()
{
    block.end();
    imageFile.reset();
    loaderCopy.reset();
}
