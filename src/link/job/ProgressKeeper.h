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

    void onStatus (int status, int value1, int value2);

    const ProgressRecord& getRecord() const noexcept { return record; }

private:
    void save();

    const juce::File file;
    ProgressRecord record;
    int sectorsToErase = 0;
    bool writing = false;
    int savedWholeSectors = 0;
};
