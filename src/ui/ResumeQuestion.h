#pragma once

#include "link/WrittenBefore.h"

#include <juce_core/juce_core.h>

// "Send to Module" when the last transfer of the same image to the same module stopped before
// the end: the window asks once whether to go on from where it stopped or to start over. Returns
// the part of the image the module confirmed when the user goes on, and nothing (the whole job)
// when there is no record of such a transfer, when it cannot be taken, or when the user starts over.
WrittenBefore askWhetherToGoOn (const juce::String& workingFolderPath, const juce::String& deviceName);
