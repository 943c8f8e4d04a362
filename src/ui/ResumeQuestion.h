#pragma once

#include "link/WrittenBefore.h"

#include <juce_core/juce_core.h>

// "Send to Module" when the last transfer of the same image to the same module stopped before
// the end: the window asks once whether to go on from where it stopped or to start over, and
// says when it stopped. Returns the part of the image the module confirmed when the user goes
// on, and nothing (the whole job) when there is no record of such a transfer, when it cannot be
// taken, or when the user starts over.
WrittenBefore askWhetherToGoOn (const juce::String& workingFolderPath, const juce::String& deviceName);

// The record of an earlier transfer could not be made void before this one changes the flash:
// the window says why and asks whether to send all the same. True to send.
bool askWhetherToSendDespite (const juce::String& problem);
