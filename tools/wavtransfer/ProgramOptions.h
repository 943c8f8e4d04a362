#pragma once

#include "Command.h"
#include "SoftwareModuleOptions.h"

#include "virtual-module/VirtualModule.h"

#include <optional>

// wavtransfer program's command line as given, before it is checked.
struct ProgramCommandArguments
{
    std::optional<std::string> port, trace, flashDump, image;
    bool useVirtualModule = false;
    bool resume = false;
    bool force = false;
    bool quiet = false;
    bool verbose = false;
    int timeoutSeconds = 0;
    SoftwareModuleArguments module;
    std::vector<std::string> inputs;
};

// What it asks for, checked.
struct ProgramOptions
{
    juce::String portName;
    bool useVirtualModule = false;
    bool resume = false;
    bool force = false;
    bool quiet = false;
    bool verbose = false;
    int searchTimeoutSeconds = 0;  // 0: the window's 100 searches
    juce::File trace;
    juce::File flashDump;
    juce::File image;
    juce::StringArray inputs;  // WAV and list files, as wavtransfer build takes them
    VirtualModuleSettings module;
};

// The longest search --timeout asks for: a day.
inline constexpr int kLongestSearchSeconds = 86400;

// Declares program's options on its part of the parser, bound to the arguments, with the options
// that may not go together or that need --virtual.
void declareProgramOptions (CLI::App& command, ProgramCommandArguments& arguments);

// Checks the values the parser cannot judge; refuses (exit 2) what cannot be done.
ProgramOptions readProgramOptions (const ProgramCommandArguments& arguments);
