#pragma once

#include "JuceMidiPorts.h"

// How the program opens a computer's MIDI input that JUCE listed: through JUCE on Linux, and on
// Windows through WinMM with buffers of our own (WinMmInputPort), since JUCE's Windows input loses
// a SysEx message that follows another closely.
std::unique_ptr<MidiInputPort> openComputerInput (JuceMidiPorts& juce, const juce::String& identifier, MidiInputPortCallback& callback);
