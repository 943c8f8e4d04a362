#pragma once

#include "samples/SampleList.h"

// Fills a sample list from command-line inputs, in argument order: a run of .wav paths is added
// as one batch of chosen files (named by their last path part, duplicates skipped, at most 1024
// in the list), and each .ini path is appended as "Load List" does. Relative paths are taken from
// the current folder. Stops at the first input that is refused (neither WAV nor list file, a list
// file that is missing or malformed, a batch past the limit) with its reason on stderr, and then
// returns false.
bool addImageInputs (SampleList& list, const juce::StringArray& inputs);

// The input, as given, that is the same file on disk as `output`; empty when none is. An output
// is never written over one of the command's own inputs.
juce::String findInputAt (const juce::File& output, const juce::StringArray& inputs);

// True when at least one of the inputs names an existing regular file.
bool anyInputExists (const juce::StringArray& inputs);
