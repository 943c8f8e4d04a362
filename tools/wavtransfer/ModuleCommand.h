#pragma once

#include "Command.h"

// wavtransfer module: the software module as a process of its own, published on the computer's
// MIDI system, so that the window or wavtransfer program can program it as they would the hardware.
Command moduleCommand (CLI::App& parser);
