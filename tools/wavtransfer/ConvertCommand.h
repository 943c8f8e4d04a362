#pragma once

#include "Command.h"

// wavtransfer convert FILE... -o FOLDER [--bits 16|24] [--channels first|mix]: writes, for each
// WAV file that the sample list's reader refuses but JUCE's WAV reader decodes, a copy that the
// reader takes into the folder, under the file's own name, and prints one line per file. Never
// replaces a file. Exits with 1 when any file was not copied.
Command convertCommand (CLI::App& parser);
