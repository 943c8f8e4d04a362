#pragma once

#include <CLI/CLI.hpp>

#include "virtual-module/VirtualModuleSettings.h"

#include <string>
#include <vector>

// The software module's misbehaviour, as wavtransfer program --virtual and wavtransfer module
// both take it: declared once, read once, with one behaviour for every value.
struct SoftwareModuleArguments
{
    std::vector<std::string> faults;
    int replyDelayMs = 0;
};

struct SoftwareModuleOptions
{
    CLI::Option* fault = nullptr;
    CLI::Option* replyDelay = nullptr;
};

// Declares --fault WHEN:WHAT (once per fault) and --reply-delay MS (whole milliseconds from 0 to
// 600000; anything else, an empty value too, is refused by the parser). helpPrefix starts each
// help text, as "(with --virtual) " does for program.
SoftwareModuleOptions declareSoftwareModuleOptions (CLI::App& command, SoftwareModuleArguments& arguments,
                                                    const std::string& helpPrefix);

// Puts the faults and the delay into the settings; refuses (exit 2) a fault that is none, with the
// grammar.
void applySoftwareModuleArguments (const SoftwareModuleArguments& arguments, VirtualModuleSettings& settings);
