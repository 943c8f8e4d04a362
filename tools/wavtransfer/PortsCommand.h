#pragma once

#include "Command.h"

// wavtransfer ports [--virtual]: lists every MIDI input and output port with its name and
// identifier, and marks the ports the program would take for the module's.
Command portsCommand (CLI::App& parser);
