#pragma once

#include "link/WrittenBefore.h"
#include "link/protocol/SectorTable.h"

#include <juce_core/juce_core.h>

#include <optional>
#include <vector>

// How far the module confirmed a write of an image, kept beside the image while the write runs,
// so that an interrupted job can go on from the first sector it has not wholly confirmed. The
// record is only a hint: it names the image (size and SHA-256), the module (its port's name), where
// the image goes and the loader's sector map, and a later job trusts it only when all of them are
// its own. A record that cannot be read, or that is not wholly its own, is never trusted in part.
struct ProgressRecord
{
    juce::int64 imageSize = 0;
    juce::String imageSha256;           // lower-case hexadecimal
    juce::String portName;
    juce::int64 flashOffset = 0;        // bytes
    std::vector<FlashSector> sectorMap; // the loader's, whole
    int sectorsErased = 0;
    int chunksAcknowledged = 0;         // with code 0, from the image's first chunk on
    juce::Time savedAt;                 // when it was last written: when the job stopped, if it did

    bool isOfTheSameJobAs (const ProgressRecord& other) const;

    // Why its counts cannot be those of a write of writeLength bytes of its image into its map
    // (an erase beyond the write, chunks that do not end a whole sector, chunks acknowledged in
    // sectors it does not count as erased); empty when they can.
    juce::String whyTheCountsDoNotFit (juce::int64 writeLength) const;

    juce::var toJson() const;
};

// The record's file: rwtemp.progress, in the working folder beside rwtemp.rom.
juce::File progressRecordFileIn (const juce::String& workingFolderPath);

// Writes the record through a temporary file renamed over the old one, stamped with the time;
// false when it could not, and then `problem` says why. Only a regular file of this program's
// records, or nothing, is ever replaced: a symbolic link, a FIFO, a folder or another file
// stays as it was.
bool saveProgressRecord (const ProgressRecord& record, const juce::File& file, juce::String* problem = nullptr);

// Makes the record in this file one that no job trusts, before a job changes the flash it
// describes: removed, or, where it cannot be removed (a read-only folder), overwritten in place
// with a void record. Replaced by `replacement` instead when one is given (a job that goes on
// from it). Nothing of this program's there needs nothing; what is not one of its records is
// left in place (no job trusts it). Empty when done; otherwise why not, in words for the user.
juce::String makeProgressRecordVoid (const juce::File& file, const ProgressRecord* replacement = nullptr);

struct LoadedProgressRecord
{
    std::optional<ProgressRecord> record;
    juce::String problem;   // why there is none, when the file exists but cannot be taken
};

// Reads a record; a missing file gives neither a record nor a problem. What is not a regular
// file is not read ("it is a FIFO"); a key given twice, a field of the wrong kind or a void record
// is no record.
LoadedProgressRecord loadProgressRecord (const juce::File& file);

// The image's hash as the record keeps it.
juce::String sha256Of (const juce::File& image);
juce::String sha256Of (const juce::MemoryBlock& bytes);

// The whole sectors from the record's flash offset on that fit in the first `bytes` bytes, and the
// bytes they hold.
WrittenBefore wholeSectorsWithin (const ProgressRecord& record, juce::int64 bytes);

// The sectors of the write, from its first one on, that the record shows the module wholly wrote,
// and the bytes they hold; writeLength is the whole write's. The write's last sector is never
// counted: a write that goes on always has something left to do.
WrittenBefore confirmedPartOfTheWrite (const ProgressRecord& record, juce::int64 writeLength);

// The sectors a write of writeLength bytes from the record's flash offset on covers.
int sectorsOfTheWrite (const ProgressRecord& record, juce::int64 writeLength);
