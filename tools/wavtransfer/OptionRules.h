#pragma once

#include <CLI/CLI.hpp>
#include <juce_core/juce_core.h>

// Options that may not go together, or that need another, declared on the parser (CLI11's
// excludes and needs) together with the words the user reads when the rule is broken. The parser
// finds the broken rule; the words are found here by the options the parser took, never from the
// words of its own message, which change between versions of the parser.
namespace OptionRules
{
// option and other may not both be given.
void exclude (CLI::Option* option, CLI::Option* other, const juce::String& text);

// option is given only together with needed.
void require (CLI::Option* option, CLI::Option* needed, const juce::String& text);

// The words of the first declared rule that the options given to command break; empty when none
// does.
juce::String describeBrokenRule (const CLI::App& command);

// Forgets every rule; called when the parser they were declared on goes.
void forgetAll();
} // namespace OptionRules
