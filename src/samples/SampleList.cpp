/*
 * Keeps the list of sample records and reads each WAV file as it joins. A picked batch passes the
 * size check as a whole, then goes file by file through the staged name and path into
 * addCurrentFile, which drops names already listed. Pairs from a list file skip both checks. The
 * result codes of the reads are not kept, so a failed file still holds its place.
 */
#include "SampleList.h"

#include "SampleName.h"

#include <algorithm>

bool batchFitsInList (int numListed, int numFilesInBatch) noexcept
{
    // Widening before the addition keeps large counts from overflowing int. With 1000 listed, 24
    // more files make 1024 and pass; 25 do not.
    return static_cast<juce::int64> (numListed) + numFilesInBatch <= maxListedFiles;
}

bool SampleList::isNameListed (const juce::String& nameToFind) const
{
    return std::any_of (entries.begin(), entries.end(), [&nameToFind] (const auto& entry)
    {
        return entry->getName() == nameToFind;
    });
}

void SampleList::addCurrentFile()
{
    // Names and not paths are compared: of two files with one name in different folders, the
    // first one listed wins.
    if (isNameListed (currentName))
        return;

    entries.push_back (std::make_unique<SampleInfo> (currentName, currentPath));
    entries.back()->readWaveFile (currentPath);
}

bool SampleList::addFiles (const juce::StringArray& paths)
{
    if (! batchFitsInList (getNumEntries(), paths.size()))
        return false;

    // Each file is listed before the next is compared, so a name repeated within the batch is
    // dropped too.
    for (const auto& filePath : paths)
    {
        currentName = sampleNameFromPath (filePath);
        currentPath = filePath;
        addCurrentFile();
    }

    return true;
}

void SampleList::addListEntries (std::vector<std::pair<juce::String, juce::String>> namesAndPaths)
{
    for (auto& [entryName, entryPath] : namesAndPaths)
    {
        auto sample = std::make_unique<SampleInfo> (entryName, entryPath);
        currentPath = entryPath;
        sample->readWaveFile (entryPath);
        entries.push_back (std::move (sample));
    }
}

std::vector<const SampleInfo*> SampleList::getEntries() const
{
    std::vector<const SampleInfo*> references;
    references.reserve (entries.size());

    for (const auto& entry : entries)
        references.push_back (entry.get());

    return references;
}

bool SampleList::removeEntry (int index)
{
    if (! juce::isPositiveAndBelow (index, getNumEntries()))
        return false;

    entries.erase (entries.begin() + index);
    return true;
}

void SampleList::clearEntries()
{
    entries.clear();
}
