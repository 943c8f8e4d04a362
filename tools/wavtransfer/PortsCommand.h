#pragma once

#include <juce_core/juce_core.h>

// wavtransfer ports [--virtual]: lists every MIDI input and output port with its name and
// identifier, and marks the ports the program would take for the module's.
juce::ConsoleApplication::Command portsCommand();
