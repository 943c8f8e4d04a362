#pragma once

#include "samples/SampleList.h"

// Fills a sample list from command-line inputs, in argument order: a run of .wav paths is added
// as one batch of chosen files (named by their last path part, duplicates skipped, at most 1024
// in the list), and each .ini path is appended as "Load List" does. Relative paths are taken from
// the current folder. False, with the reason on stderr, for an input that is neither or a batch
// that was refused.
bool addImageInputs (SampleList& list, const juce::StringArray& inputs);

// The arguments after a command name, with the options that take a value taken out into
// `values` (option -> value) and flags into `flags`.
struct CommandArguments
{
    juce::StringArray positional;
    juce::StringPairArray values;
    juce::StringArray flags;
    juce::String problem;   // an option without its value, or an unknown option
};

CommandArguments parseCommandArguments (const juce::ArgumentList& args, const juce::String& command,
                                        const juce::StringArray& optionsWithValues, const juce::StringArray& knownFlags);
