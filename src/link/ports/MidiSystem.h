#pragma once

#include <juce_core/juce_core.h>

// Whether this computer's MIDI system can be reached at all. JUCE lists no ports both when there
// are none and when there is no MIDI system; the user needs to know which. On Linux this opens
// and closes an ALSA sequencer client (MidiSystemAlsa.cpp); on Windows it is always there.
bool canOpenMidiSystem();

// Why the MIDI system cannot be reached, in words for the user with what to check, following
// "no MIDI system: "; empty when it can be reached.
juce::String whyThereIsNoMidiSystem();
