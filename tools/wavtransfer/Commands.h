#pragma once

#include "Command.h"

#include <vector>

// The commands of wavtransfer, each declared on the parser. Every command lives in a file of its
// own and adds itself to the list in Commands.cpp.
std::vector<Command> wavtransferCommands (CLI::App& parser);

// The line --version prints.
juce::String wavtransferVersionText();
