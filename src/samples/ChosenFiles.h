#pragma once

#include "SampleList.h"

// Adds files that the user chose or dropped, as one batch: each is named by its path's last part
// and read, duplicates are skipped, and a batch that would take the list past maxListedFiles is
// refused whole with a message. False when the batch was refused.
bool addChosenFiles (SampleList& list, const juce::StringArray& paths);
