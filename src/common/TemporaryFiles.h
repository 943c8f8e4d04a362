#pragma once

#include <juce_core/juce_core.h>

// The temporary files our outputs are being written to, known by name so that a program ended by
// a signal can remove them from its handler: a build cut short by Ctrl+C must not leave a hidden
// file of up to 28 MB behind. removeAllNow is async-signal-safe (it only unlinks names prepared
// beforehand); the rest is for ReplacingFile.
namespace TemporaryFiles
{
void add (const juce::File& file);
void remove (const juce::File& file);

// From a signal handler: unlinks every file still listed.
void removeAllNow() noexcept;
} // namespace TemporaryFiles
