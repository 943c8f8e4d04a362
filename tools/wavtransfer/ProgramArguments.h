#pragma once

#include <string>
#include <vector>

// The arguments after the program's name, as UTF-8 bytes and exactly as the user gave them: no
// trimming, no unquoting, empty ones kept. On Linux these are argv's bytes; on Windows, where
// argv is in the ANSI code page, they come from the wide command line.
std::vector<std::string> programArguments (int argc, char* argv[]);
