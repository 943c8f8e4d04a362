#pragma once

#include "Command.h"

// wavtransfer inspect FILE [--json]: prints the entry table of a wave ROM image, its count, its
// marker and whether its checksum holds; exits with 1 for a file that is no valid image.
Command inspectCommand (CLI::App& parser);
