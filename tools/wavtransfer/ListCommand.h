#pragma once

#include "Command.h"

// wavtransfer list -o FILE.ini INPUT...: writes the list file of the inputs, as "Save List" does.
Command listCommand (CLI::App& parser);
