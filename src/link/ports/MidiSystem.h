#pragma once

// Whether this computer's MIDI system can be reached at all. JUCE lists no ports both when there
// are none and when there is no MIDI system; the user needs to know which. On Linux this opens
// and closes an ALSA sequencer client (MidiSystemAlsa.cpp); on Windows it is always true.
bool canOpenMidiSystem();
