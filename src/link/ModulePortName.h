#pragma once

#include <juce_core/juce_core.h>

// The rule by which the host tells the module's MIDI ports from all others: the port's name
// contains one of these words. Case matters, and the words are tried in this order.
inline constexpr const char* kModuleNameWords[] = { "Torvesk", "Dovri", "QOR" };

// The first of the words that the name contains, or an empty string when it is no module's port.
juce::String findModuleNameWord (const juce::String& portName);

bool isModulePortName (const juce::String& portName);
