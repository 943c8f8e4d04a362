#pragma once

#include <CLI/CLI.hpp>
#include <juce_core/juce_core.h>

#include <functional>
#include <string>
#include <vector>

// What wavtransfer exits with; --help and the README list the same codes.
namespace ExitCode
{
inline constexpr int done = 0;
inline constexpr int failed = 1;        // the command ran and did not succeed
inline constexpr int refused = 2;       // a usage error, or input refused before anything was done
inline constexpr int noModule = 3;      // no module answered
// ended by a signal, as a shell reports it: 130 for Ctrl+C (SIGINT), 143 for SIGTERM
inline constexpr int interruptedBy (int signal) noexcept { return 128 + signal; }
} // namespace ExitCode

// One command of wavtransfer: its part of the command line, declared on the parser with every
// option bound to the command's own settings, and what it does once the line is parsed.
struct Command
{
    CLI::App* parser = nullptr;

    // Where the command keeps its positional arguments (the arguments after "--" are added
    // there too), or nullptr when it takes none.
    std::vector<std::string>* positionals = nullptr;

    std::function<void()> run;
};
