#pragma once

#include "Command.h"

// wavtransfer build [-o FILE] [--wave-start HEX] INPUT...: builds the wave ROM image from WAV
// files and list files exactly as "Send to Module" does, and prints entries, bytes and the share
// of the module's wave area used.
Command buildCommand (CLI::App& parser);
