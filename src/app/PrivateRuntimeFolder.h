#pragma once

#include <juce_core/juce_core.h>

// A folder only this user can write to: XDG_RUNTIME_DIR when it is set and private, otherwise a
// folder of our own under /tmp, made private and checked not to belong to someone else. An empty
// File when neither can be had.
juce::File privateRuntimeFolder();

// A file of the program in that folder, named after the application (its letters and digits)
// with the given extension, such as ".instance"; an empty File when there is no private folder.
juce::File privateRuntimeFile (const juce::String& appName, const juce::String& extension);
