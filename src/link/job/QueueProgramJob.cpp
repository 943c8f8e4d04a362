#include "QueueProgramJob.h"

#include "common/RegularFile.h"
#include "link/protocol/SysExProtocol.h"
#include "common/UserMessage.h"
#include "image/WorkingFolder.h"

#include <TorveskResources.h>

LoaderImage chooseLoaderImage (const juce::String& deviceName)
{
    if (deviceName.contains ("Dovri 90"))
        return { BinaryData::loaderdovri90_bin, BinaryData::loaderdovri90_binSize, true };

    return { BinaryData::loaderdefault_bin, BinaryData::loaderdefault_binSize, false };
}

ProgressRecord describeProgramJob (const juce::String& deviceName, const juce::File& imageFile)
{
    const auto loader = chooseLoaderImage (deviceName);

    ProgressRecord record;
    record.imageSize = imageFile.getSize();
    record.imageSha256 = sha256Of (imageFile);
    record.portName = deviceName;
    record.flashOffset = (juce::int64) kImageFlashOffsetWords * 2;
    record.sectorMap = readSectorTable (loader.data, (std::size_t) loader.length);
    return record;
}

ResumeCheck checkProgressRecord (const juce::File& recordFile, const ProgressRecord& job)
{
    const auto loaded = loadProgressRecord (recordFile);
    const auto about = "the progress record " + recordFile.getFullPathName();

    if (loaded.problem.isNotEmpty())
        return { {}, 0, {}, about + " cannot be used: " + loaded.problem };

    if (! loaded.record.has_value())
        return {};

    const auto& record = *loaded.record;

    if (record.imageSize != job.imageSize || record.imageSha256 != job.imageSha256)
        return { {}, 0, {}, about + " is of another image" };

    if (record.portName != job.portName)
        return { {}, 0, {}, about + " is of another module (" + record.portName + ")" };

    if (! record.isOfTheSameJobAs (job))
        return { {}, 0, {}, about + " is of another place in the flash or another loader" };

    const auto writeLength = juce::jmin (job.imageSize, (juce::int64) kImageLengthWords * 2);

    if (const auto problem = record.whyTheCountsDoNotFit (writeLength); problem.isNotEmpty())
        return { {}, 0, {}, about + " cannot be used: " + problem };

    const auto confirmed = confirmedPartOfTheWrite (record, writeLength);

    if (confirmed.sectors == 0)
        return { {}, 0, {}, about + " shows no whole sector written" };

    return { confirmed, (int) (confirmed.bytes * 100 / job.imageSize), record.savedAt, {} };
}

juce::String describeConfirmedPart (const juce::File& recordFile, const juce::File& imageFile)
{
    const auto loaded = loadProgressRecord (recordFile);

    if (! loaded.record.has_value() || loaded.record->imageSize != imageFile.getSize() || loaded.record->imageSha256 != sha256Of (imageFile))
        return {};

    const auto writeLength = juce::jmin (loaded.record->imageSize, (juce::int64) kImageLengthWords * 2);

    if (loaded.record->whyTheCountsDoNotFit (writeLength).isNotEmpty())
        return {};

    const auto confirmed = confirmedPartOfTheWrite (*loaded.record, writeLength);

    if (confirmed.sectors == 0)
        return {};

    return "the module confirmed " + juce::String (confirmed.sectors) + " of " + juce::String (sectorsOfTheWrite (*loaded.record, writeLength))
           + " sectors whole";
}

bool queueProgramJob (ProgramJob& job, const juce::File& imageFile, const juce::File& recordFile, WrittenBefore goOnAfter,
                      const ProgramDespiteOldRecord& programDespite)
{
    // Opened and closed again only to learn that it is there; the write step reads it.
    const auto opens = RegularFile::openForReading (imageFile) != nullptr;

    if (! opens)
    {
        showUserMessage (UserMessageIcon::none, {}, TRANS (kOpenFileFailText));
        return false;
    }

    const auto deviceName = job.getLink().getDeviceName();
    const auto loader = chooseLoaderImage (deviceName);

    if (recordFile != juce::File())
    {
        auto start = describeProgramJob (deviceName, imageFile);
        start.sectorsErased = goOnAfter.sectors;
        start.chunksAcknowledged = (int) (goOnAfter.bytes / SysEx::kChunkSize);

        // Whatever this job writes, the flash that the record there describes is about to
        // change; a job that goes on from it puts its own record in its place.
        const auto problem = makeProgressRecordVoid (recordFile, goOnAfter.sectors > 0 ? &start : nullptr);

        if (problem.isNotEmpty() && ! (programDespite && programDespite (problem)))
            return false;

        job.keepProgress (std::make_unique<ProgressKeeper> (recordFile, std::move (start)));
    }

    job.addCommand (ProgramCommand::sendLoader (loader.data, loader.length, deviceName));
    job.addCommand (ProgramCommand::checkFlash (kLoaderFlashCheckArgument));
    job.addCommand (ProgramCommand::write (imageFile.getFullPathName(), 0, 0, kImageFlashOffsetWords, kImageLengthWords, goOnAfter));
    return true;
}

bool queueProgramJobFromWorkingFolder (ProgramJob& job, const juce::String& workingFolderPath, WrittenBefore goOnAfter,
                                       const ProgramDespiteOldRecord& programDespite)
{
    return queueProgramJob (job, WorkingFolder::imageFileIn (workingFolderPath), progressRecordFileIn (workingFolderPath), goOnAfter,
                            programDespite);
}
