#pragma once

#include "ProgressRecord.h"

// Keeps the progress record of one job's write from the link's statuses, on the message thread:
// written when the erase or the write has reached another whole sector (never once per chunk),
// and removed once the write finished. What the statuses report the module has confirmed: an
// erase's status comes once the erase before it was acknowledged, a chunk's once it was.
class ProgressKeeper final
{
public:
    // start holds what the job knows before it begins: its image, module, place and map, and what
    // an earlier job confirmed when this one goes on from there.
    ProgressKeeper (juce::File recordFile, ProgressRecord start);

    // The write step has read the image it is about to send, and these are the bytes' hash:
    // the record from now on names them. When they are not the bytes that the part confirmed by
    // an earlier job was judged by (the file was replaced since), that part is not the module's
    // copy of these bytes and the write starts from the beginning. The record is written before
    // anything is erased. Returns what the write may go on after.
    WrittenBefore onImageRead (const juce::String& sha256, WrittenBefore goOnAfter);

    void onStatus (int status, int value1, int value2);

    // True once the image read for the write was not the one the record was judged by.
    bool droppedTheConfirmedPart() const noexcept { return dropped; }

    // Why the record could not be written the first time it could not; empty while it could.
    const juce::String& getSaveProblem() const noexcept { return saveProblem; }

    const ProgressRecord& getRecord() const noexcept { return record; }

private:
    void save();

    const juce::File file;
    ProgressRecord record;
    int sectorsToErase = 0;
    bool writing = false;
    int savedWholeSectors = 0;
    bool dropped = false;
    juce::String saveProblem;
};
