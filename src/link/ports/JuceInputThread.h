#pragma once

// JUCE's Linux MIDI code delivers every input of the process on one thread, "JUCE MIDI Input".
// Windows delivers each input on a thread of the driver's, and has no such thread.

// Whether that thread exists in this process now (always false on Windows).
bool juceInputThreadRuns();

// Waits, up to the given time, until that thread has ended. Returns whether it has.
bool waitUntilJuceInputThreadHasEnded (int timeoutMs);
