#include "QueueProgramJob.h"

#include "common/RegularFile.h"
#include "common/UserMessage.h"
#include "image/WorkingFolder.h"

#include <TorveskResources.h>

LoaderImage chooseLoaderImage (const juce::String& deviceName)
{
    if (deviceName.contains ("Dovri 90"))
        return { BinaryData::loaderdovri90_bin, BinaryData::loaderdovri90_binSize, true };

    return { BinaryData::loaderdefault_bin, BinaryData::loaderdefault_binSize, false };
}

bool queueProgramJob (ProgramJob& job, const juce::File& imageFile)
{
    // Opened and closed again only to learn that it is there; the write step reads it.
    const auto opens = RegularFile::openForReading (imageFile) != nullptr;

    if (! opens)
    {
        showUserMessage (UserMessageIcon::none, {}, TRANS (kOpenFileFailText));
        return false;
    }

    const auto loader = chooseLoaderImage (job.getLink().getDeviceName());

    job.addCommand (ProgramCommand::sendLoader (loader.data, loader.length));
    job.addCommand (ProgramCommand::checkFlash (kLoaderFlashCheckArgument));
    job.addCommand (ProgramCommand::write (imageFile.getFullPathName(), 0, 0, kImageFlashOffsetWords, kImageLengthWords));
    return true;
}

bool queueProgramJobFromWorkingFolder (ProgramJob& job, const juce::String& workingFolderPath)
{
    return queueProgramJob (job, WorkingFolder::imageFileIn (workingFolderPath));
}
