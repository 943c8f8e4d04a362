#pragma once

#include <string>
#include <vector>

// Runs wavtransfer: parses the arguments (after the program's name, UTF-8, exactly as given),
// runs the command they name and returns the exit code. Help and the version go to stdout;
// usage errors to stderr as "wavtransfer COMMAND: ...", with exit code 2. A run whose results
// did not all reach stdout exits with 1, saying so.
int runWavtransfer (std::vector<std::string> arguments);
