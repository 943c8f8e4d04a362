#pragma once

#include "Command.h"

// wavtransfer info [--json] FILE...: reads each WAV file as the sample list would and prints its
// result code and the table's information line, or a JSON array with the same values. Exits
// with 1 when any file could not be read.
Command infoCommand (CLI::App& parser);
