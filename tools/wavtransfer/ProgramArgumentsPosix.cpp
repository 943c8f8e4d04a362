#include "ProgramArguments.h"

std::vector<std::string> programArguments (int argc, char* argv[])
{
    // File names on Linux are bytes; the terminal gives them as UTF-8.
    return { argv + (argc > 0 ? 1 : 0), argv + argc };
}
