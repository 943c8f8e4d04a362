#include "CWaveRomBuilder.h"

#include "ListFile.h"
#include "WaveRomLayout.h"
#include "WorkingFolder.h"

#include "common/RegularFile.h"
#include "common/ReplacingFile.h"
#include "common/UserMessage.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace
{
void putLittleEndian16 (std::uint8_t* at, std::uint16_t value) noexcept
{
    at[0] = static_cast<std::uint8_t> (value & 0xFF);
    at[1] = static_cast<std::uint8_t> (value >> 8);
}
} // namespace

CWaveRomBuilder::CWaveRomBuilder()
    : CWaveRomBuilder (WorkingFolder::find())
{
}

CWaveRomBuilder::CWaveRomBuilder (juce::String folder)
    : workingFolderPath (std::move (folder))
{
}

void CWaveRomBuilder::setWorkingList (std::vector<const SampleInfo*> samples)
{
    workingList = std::move (samples);
    silentSamples.clear();
}

void CWaveRomBuilder::setWorkingListWithSilence (std::vector<const SampleInfo*> samples)
{
    // The old silent samples may still be listed until the new list is in place.
    std::vector<std::unique_ptr<SampleInfo>> silence;
    silence.push_back (makeSilentSample ("NULL", {}));

    for (auto& sample : samples)
    {
        if (! isPackable (*sample))
        {
            silence.push_back (makeSilentSample (sample->getName(), sample->getPath()));
            sample = silence.back().get();
        }
    }

    samples.insert (samples.begin(), silence.front().get());
    workingList = std::move (samples);
    silentSamples = std::move (silence);
}

// The reader leaves undecoded exactly the samples that no image can hold: the wave area's words,
// less the silent first sample's 8 and the sample's own 8 of silence.
static_assert (longestUsableSampleFrames == (WaveRomLayout::maxImageBytes - WaveRomLayout::headerSize) / 2 - 16);

bool CWaveRomBuilder::isPackable (const SampleInfo& sample)
{
    // A sample too long to decode is packed by its length alone: it makes the image too large for
    // the module, which is then refused before any value would be read.
    return (sample.getFirstChannel() != nullptr || sample.isTooLongToDecode())
        && sample.getFormat().sampleRate > 0 && sample.getFrameCount() > 0;
}

void CWaveRomBuilder::buildSampleTable (int waveStart)
{
    entryTable.clear();
    std::int64_t wordOffset = 0;

    for (const auto* sample : workingList)
    {
        jassert (isPackable (*sample));
        const auto format = sample->getFormat();
        const WaveTableSource source { sample->getName(), format.sampleRate, sample->getFrameCount(),
                                       format.loopStart, format.loopEnd };

        entryTable.push_back (makeWaveTableEntry (source, wordOffset, waveStart));
        wordOffset += sample->getFrameCount();
    }
}

juce::File CWaveRomBuilder::getImageFile() const
{
    return WorkingFolder::imageFileIn (workingFolderPath);
}

bool CWaveRomBuilder::writeRomFile (const juce::String& path)
{
    if (path.isEmpty())
    {
        showUserMessage (UserMessageIcon::none, {}, TRANS ("Path Empty!"));
        return false;
    }

    const auto header = makeHeader();

    // The size is known before anything is written: an image the module cannot hold is refused
    // without touching the one already on disk.
    if (imageBytes() > WaveRomLayout::maxImageBytes)
    {
        showUserMessage (UserMessageIcon::info, {},
                         TRANS ("Wave data is more than 26083328 bytes (the module's wave area),Please reduce wave Data"));
        return false;
    }

    // Written beside the old image and renamed over it only once complete, so that a full disk
    // leaves the last good image in place, and a path that names a device is never opened.
    ReplacingFile file (juce::File::getCurrentWorkingDirectory().getChildFile (path));

    if (! file.openedOk())
    {
        showUserMessage (UserMessageIcon::none, {}, TRANS ("Open file fail!"), file.describeFailure());
        return false;
    }

    if (! file.write (header.data(), header.size()))
    {
        showUserMessage (UserMessageIcon::warning, TRANS ("Error"), TRANS ("Failed to write sample data"), file.describeFailure());
        return false;
    }

    if (! writeSampleData (file.getStream(), file.getTarget()))
        return false;

    // Whatever the buffer still holds must reach the disk before the image takes the old one's
    // place; a full disk often shows only here.
    if (! file.commit())
    {
        showUserMessage (UserMessageIcon::warning, TRANS ("Error"), TRANS ("Failed to write sample data"), file.describeFailure());
        return false;
    }

    return true;
}

std::vector<std::uint8_t> CWaveRomBuilder::makeHeader() const
{
    std::vector<std::uint8_t> header ((size_t) WaveRomLayout::headerSize, WaveRomLayout::fillByte);

    for (size_t k = 0; k < entryTable.size() && (int) k < WaveRomLayout::maxEntries; ++k)
        std::memcpy (header.data() + k * WaveRomLayout::slotSize, entryTable[k].bytes.data(), WaveTableEntry::size);

    putLittleEndian16 (header.data() + WaveRomLayout::checksumOffset, WaveRomLayout::headerChecksum (header.data()));
    putLittleEndian16 (header.data() + WaveRomLayout::entryCountOffset, static_cast<std::uint16_t> (entryTable.size()));
    putLittleEndian16 (header.data() + WaveRomLayout::markerOffset, WaveRomLayout::marker);
    return header;
}

std::int64_t CWaveRomBuilder::imageBytes() const
{
    std::int64_t bytes = WaveRomLayout::headerSize;

    for (const auto* sample : workingList)
        bytes += 2 * (std::int64_t) juce::jmax (0, sample->getFrameCount());

    return bytes;
}

bool CWaveRomBuilder::writeSampleData (std::FILE* file, const juce::File& writtenTo)
{
    // Words are converted into a large buffer and written a buffer at a time; the stream sees the
    // same bytes in the same order as value by value, with far fewer calls.
    constexpr int wordsPerWrite = 1 << 19;
    std::vector<std::uint16_t> words ((size_t) wordsPerWrite);

    for (const auto* sample : workingList)
    {
        const auto* values = sample->getFirstChannel();
        const int count = sample->getFrameCount();

        for (int first = 0; first < count; first += wordsPerWrite)
        {
            const int n = juce::jmin (wordsPerWrite, count - first);

            // A record without values is replaced by silence before an image is made; never read
            // missing ones.
            if (values == nullptr)
                std::fill_n (words.data(), n, 0);
            else
                for (int i = 0; i < n; ++i)
                    words[(size_t) i] = juce::ByteOrder::swapIfBigEndian (static_cast<std::uint16_t> (values[first + i] >> 8));

            errno = 0;

            if (std::fwrite (words.data(), 2, (size_t) n, file) != (size_t) n)
            {
                // Taken at once: the message's own calls may change errno.
                const auto reason = juce::String::fromUTF8 (std::strerror (errno != 0 ? errno : EIO));
                const auto where = writtenTo == juce::File() ? juce::String ("the image") : writtenTo.getFullPathName();
                showUserMessage (UserMessageIcon::warning, TRANS ("Error"), TRANS ("Failed to write sample data"),
                                 where + " could not be written: " + reason);
                return false;
            }
        }
    }

    return true;
}

const SampleInfo* CWaveRomBuilder::findSampleStoredAt (const juce::File& file) const
{
    for (const auto* sample : workingList)
        if (sample->getPath().isNotEmpty()
            && RegularFile::isSameFile (file, juce::File::getCurrentWorkingDirectory().getChildFile (sample->getPath())))
            return sample;

    return nullptr;
}

std::vector<ListEntry> CWaveRomBuilder::listEntries() const
{
    std::vector<ListEntry> entries;

    for (const auto* sample : workingList)
        entries.push_back ({ sample->getName(), sample->getPath() });

    return entries;
}

juce::String CWaveRomBuilder::findListProblem() const
{
    return findEntryXmlCannotHold (listEntries());
}

bool CWaveRomBuilder::saveList (const juce::String& path)
{
    listFailure.clear();

    if (path.isEmpty() || (juce::File::isAbsolutePath (path) && findSampleStoredAt (juce::File (path)) != nullptr))
        return false;

    // Written all the same, the file would not load again in this program or any other.
    if (const auto problem = findListProblem(); problem.isNotEmpty())
    {
        showUserMessage (UserMessageIcon::info, {}, problem);
        return false;
    }

    return saveListFile (path, listEntries(), &listFailure);
}
