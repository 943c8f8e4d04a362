#pragma once

#include "ListFile.h"
#include "WaveTableEntry.h"

#include "samples/SampleInfo.h"

#include <memory>
#include <vector>

// Builds the wave ROM image, rwtemp.rom, from a list of samples: one table entry per sample in a
// fixed-size header, then the first channel of every sample as 16-bit words. It also writes list
// files of its working list. It finds the working folder once, when it is made.
class CWaveRomBuilder final
{
public:
    CWaveRomBuilder();

    // A builder for another working folder (tests, and the command line's -o).
    explicit CWaveRomBuilder (juce::String workingFolderPath);

    // The working list is what the next table, image or list file is made of. The builder never
    // owns the listed records. For an image, the silent sample goes in front, and a record that
    // cannot be packed keeps its place as a silent sample of its own name, so that every other
    // sample keeps its slot; the builder owns those silent samples.
    void setWorkingList (std::vector<const SampleInfo*> samples);
    void setWorkingListWithSilence (std::vector<const SampleInfo*> samples);
    const std::vector<const SampleInfo*>& getWorkingList() const noexcept { return workingList; }

    // Fills the entry table from the working list. Every record must be packable (see
    // isPackable), as setWorkingListWithSilence makes it.
    void buildSampleTable (int waveStart);
    const std::vector<WaveTableEntry>& getEntryTable() const noexcept { return entryTable; }

    // Writes the header and the data area to the path and reports whether the image is ready to
    // be sent. Every failure is told to the user where it is found. The image replaces the file at
    // the path only once it is complete: an image over the module's wave area, or a write that
    // fails, leaves that file as it was.
    bool writeRomFile (const juce::String& path);

    // The image's header: the entry table in its slots, the checksum, the count and the marker.
    std::vector<std::uint8_t> makeHeader() const;

    // The size of the image that writeRomFile would write from the working list's samples.
    std::int64_t imageBytes() const;

    // Writes the data area: each value of each sample's first channel shifted right by 8, as a
    // little-endian word. Stops at the first failed write and tells the user, with the system's
    // reason and, when given, the path being written.
    bool writeSampleData (std::FILE* file, const juce::File& writtenTo = {});

    // Writes the working list as a list file; nothing happens for an empty path, nor when the
    // path names one of the listed WAV files. False when nothing was written; then, when the
    // file could not be written, getListFailure says why with the path and the system's reason.
    bool saveList (const juce::String& path);
    const juce::String& getListFailure() const noexcept { return listFailure; }

    // Why the listed samples cannot be saved as a list file (a name XML cannot hold); empty when
    // they can. saveList shows it in a box and writes nothing.
    juce::String findListProblem() const;

    // The working list's record whose file is the given one (the same file on disk, however its
    // path is spelled), or nullptr: what an image or list file must never be written over.
    const SampleInfo* findSampleStoredAt (const juce::File& file) const;

    const juce::String& getWorkingFolder() const noexcept { return workingFolderPath; }

    // The image file in the working folder; an empty File when there is no working folder.
    juce::File getImageFile() const;

    // A record can be packed when its file was read: it holds a first channel of frameCount
    // values and a positive sample rate.
    static bool isPackable (const SampleInfo& sample);

private:
    std::vector<ListEntry> listEntries() const;

    std::vector<WaveTableEntry> entryTable;
    std::vector<const SampleInfo*> workingList;
    std::vector<std::unique_ptr<SampleInfo>> silentSamples;
    juce::String workingFolderPath;
    juce::String listFailure;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CWaveRomBuilder)
};
