#pragma once

#include <juce_core/juce_core.h>

#include <vector>

// The rule by which the host tells the module's MIDI ports from all others: the port's name
// contains one of these words. Case matters, and the words are tried in this order.
inline constexpr const char* kModuleNameWords[] = { "Torvesk", "Dovri", "QOR" };

// The first of the words that the name contains, or an empty string when it is no module's port.
juce::String findModuleNameWord (const juce::String& portName);

bool isModulePortName (const juce::String& portName);

// Which ports of one list (inputs or outputs, by their names in the system's order) a search looks
// at. Without a chosen name: those named like a module's. With one (the user's, case mattering):
// the ports called exactly that when the list has any, so that "Torvesk" leaves "Torvesk 2"
// alone, and otherwise every port whose name contains it.
std::vector<bool> findSearchedPorts (const juce::StringArray& portNames, const juce::String& chosenName);
