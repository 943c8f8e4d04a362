#pragma once

#include "samples/SampleList.h"

// What became of the inputs: converts to true when every one was taken. Otherwise the reason is
// on stderr and exitCode says which kind of failure it was.
struct AddedInputs
{
    static constexpr int badListFile = 2;

    int exitCode = 0;  // 1: an input that is neither WAV nor list, or a refused batch;
                       // badListFile: a list file that is missing, unreadable or malformed

    explicit operator bool() const noexcept { return exitCode == 0; }
};

// Fills a sample list from command-line inputs, in argument order: a run of .wav paths is added
// as one batch of chosen files (named by their last path part, duplicates skipped, at most 1024
// in the list), and each .ini path is appended as "Load List" does. Relative paths are taken from
// the current folder. Stops at the first input that is refused, with its reason on stderr.
AddedInputs addImageInputs (SampleList& list, const juce::StringArray& inputs);

// The input, as given, that is the same file on disk as `output`; empty when none is. An output
// is never written over one of the command's own inputs.
juce::String findInputAt (const juce::File& output, const juce::StringArray& inputs);

// True when at least one of the inputs names an existing regular file.
bool anyInputExists (const juce::StringArray& inputs);

// Full path of a command-line argument, relative ones taken from the current folder.
juce::File fileFromArgument (const juce::String& argument);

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
