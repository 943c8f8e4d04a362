#pragma once

#include <juce_core/juce_core.h>

// wavtransfer module: the software module as a process of its own, published on the computer's
// MIDI system, so that the window or wavtransfer program can program it as they would the hardware.
juce::ConsoleApplication::Command moduleCommand();
