#pragma once

#include "Command.h"

#include "virtual-module/VirtualModule.h"

#include <optional>

// wavtransfer program's command line as given, before it is checked.
struct ProgramCommandArguments
{
    std::optional<std::string> port, trace, flashDump, image, replyDelay;
    bool useVirtualModule = false;
    bool quiet = false;
    bool verbose = false;
    std::vector<std::string> faults;
    std::vector<std::string> inputs;
};

// What it asks for, checked.
struct ProgramOptions
{
    juce::String portName;
    bool useVirtualModule = false;
    bool quiet = false;
    bool verbose = false;
    juce::File trace;
    juce::File flashDump;
    juce::File image;
    juce::StringArray inputs;  // WAV and list files, as wavtransfer build takes them
    VirtualModuleSettings module;
};

// Declares program's options on its part of the parser, bound to the arguments.
void declareProgramOptions (CLI::App& command, ProgramCommandArguments& arguments);

// Checks the arguments together; refuses (exit 2) what cannot be done, before anything is sent.
ProgramOptions readProgramOptions (const ProgramCommandArguments& arguments);
