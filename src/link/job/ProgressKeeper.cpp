#include "ProgressKeeper.h"

#include "link/LinkStatus.h"
#include "link/protocol/SysExProtocol.h"

namespace
{
constexpr juce::int64 kChunkBytes = (juce::int64) SysEx::kChunkSize;
}

ProgressKeeper::ProgressKeeper (juce::File recordFile, ProgressRecord start)
    : file (std::move (recordFile)), record (std::move (start)),
      savedWholeSectors (wholeSectorsWithin (record, (juce::int64) record.chunksAcknowledged * kChunkBytes).sectors)
{
}

WrittenBefore ProgressKeeper::onImageRead (const juce::String& sha256, WrittenBefore goOnAfter)
{
    if (sha256 != record.imageSha256 && (goOnAfter.sectors > 0 || record.chunksAcknowledged > 0))
    {
        goOnAfter = {};
        record.sectorsErased = 0;
        record.chunksAcknowledged = 0;
        savedWholeSectors = 0;
        dropped = true;
    }

    record.imageSha256 = sha256;

    // An image that could not be read is not written: the record has nothing to say.
    if (sha256.isNotEmpty())
        save();

    return goOnAfter;
}

void ProgressKeeper::onStatus (int status, int value1, int value2)
{
    switch (status)
    {
        // The erase begins: whatever an older record claimed beyond this job's start is gone.
        case LinkStatus::erasingBegins:
            writing = false;
            save();
            break;

        // Posted before each erase is sent: the ones before it were acknowledged.
        case LinkStatus::eraseProgress:
            sectorsToErase = value2;

            if (value1 > record.sectorsErased)
            {
                record.sectorsErased = value1;
                save();
            }
            break;

        case LinkStatus::allErased:
            record.sectorsErased = sectorsToErase;
            save();
            break;

        case LinkStatus::writingBegins:
            writing = true;
            break;

        case LinkStatus::transferProgress:
        {
            // The loader's own block also reports its transfer; only the image's counts.
            if (! writing)
                break;

            const auto bytes = juce::jmin ((juce::int64) value1, (juce::int64) value2);
            const auto whole = wholeSectorsWithin (record, bytes).sectors;

            if (whole > savedWholeSectors)
            {
                record.chunksAcknowledged = (int) (bytes / kChunkBytes);
                savedWholeSectors = whole;
                save();
            }
            break;
        }

        case LinkStatus::writeFinished:
            writing = false;
            makeProgressRecordVoid (file);
            break;

        default:
            break;
    }
}

void ProgressKeeper::save()
{
    // A record that cannot be written only costs the next job its shortcut: an older one was made
    // void before the job began.
    juce::String problem;

    if (! saveProgressRecord (record, file, &problem) && saveProblem.isEmpty())
        saveProblem = problem;
}
