#pragma once

#include "SampleInfo.h"

#include <juce_core/juce_core.h>

#include <memory>
#include <utility>
#include <vector>

// The add path keeps the list at this many entries or fewer; loading a list file does not.
constexpr int maxListedFiles = 1024;

// True when a batch of `numFilesInBatch` files may be added to a list of `numListed` entries.
// Files that will turn out to be duplicates count too, so a refused batch is refused before any
// file is read.
bool batchFitsInList (int numListed, int numFilesInBatch) noexcept;

// The listed WAV files in the order they were added, one owned SampleInfo each. Every file is
// read once, when it is added; a file that could not be read stays listed with a format of zeros.
class SampleList final
{
public:
    SampleList() = default;

    // The file about to be added: set both, then call addCurrentFile.
    juce::String currentName;
    juce::String currentPath;

    // Lists and reads the staged file, unless an entry of the same name (compared whole and
    // case-sensitively) is listed already; then nothing happens and nothing is shown.
    void addCurrentFile();

    // Adds the files a user picked or dropped, each named by sampleNameFromPath. A batch that
    // would take the list past maxListedFiles adds nothing and returns false, so that the caller
    // can say so.
    bool addFiles (const juce::StringArray& paths);

    // Appends one entry per (name, path) pair of a list file, in order, reading each file; no
    // name comparison and no limit, so loading a list twice lists every file twice.
    void addListEntries (std::vector<std::pair<juce::String, juce::String>> namesAndPaths);

    // Copies of the entry references in list order. The records stay the list's: never delete
    // through them, and take a fresh copy after every change of the list.
    std::vector<const SampleInfo*> getEntries() const;

    // Deletes the entry at `index` and closes the gap; false, changing nothing, when the list is
    // empty or the index is not that of an entry.
    bool removeEntry (int index);

    void clearEntries();

    int getNumEntries() const noexcept { return static_cast<int> (entries.size()); }

private:
    bool isNameListed (const juce::String& name) const;

    std::vector<std::unique_ptr<SampleInfo>> entries;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SampleList)
};
