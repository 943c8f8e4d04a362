#pragma once

#include <CLI/CLI.hpp>
#include <juce_core/juce_core.h>

#include <optional>

#include <string>
#include <vector>

// Arguments arrive as UTF-8 bytes, exactly as given; these turn them into JUCE's text and files
// without changing them (no trimming, no unquoting).
juce::String fromArgument (const std::string& argument);
juce::StringArray fromArguments (const std::vector<std::string>& arguments);

// The WAV and list files of build, list and program, as fromArguments gives them. A name that is
// not valid UTF-8 ends the command (exit 2) naming it: such a file opens, but neither a list file
// nor the image's entry table can hold its name, and JUCE's text would not keep it whole.
juce::StringArray fromInputArguments (const std::vector<std::string>& arguments);

// Full path of a file argument, relative ones taken from the current folder.
juce::File fileFromArgument (const juce::String& argument);

// -o FILE (or --output=FILE), kept as given; "-" names standard output.
void addOutputOption (CLI::App& command, std::optional<std::string>& output, const std::string& description);

// The text that names standard output where a command writes a file ("-o -").
inline constexpr const char* kStandardOutputArgument = "-";

// The file an option names: refuses an empty argument (exit 2) instead of taking the current
// folder for it.
juce::File namedFileFromArgument (const juce::String& option, const std::string& argument);

// Copies a finished file to standard output, byte for byte; false when it could not be read.
bool copyFileToStandardOutput (const juce::File& file);
