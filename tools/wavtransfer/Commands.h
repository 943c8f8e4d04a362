#pragma once

#include <juce_core/juce_core.h>

#include <vector>

// The commands of wavtransfer, one entry each. Every command lives in a file of its own and adds
// itself to the list in Commands.cpp.
std::vector<juce::ConsoleApplication::Command> wavtransferCommands();

// The line --version prints.
juce::String wavtransferVersionText();
