#pragma once

#include <juce_core/juce_core.h>

#include <string>
#include <vector>

// This process's environment with the given settings ("NAME=value") put in place of their names'
// values, for a child process started with execve.
std::vector<std::string> environmentWith (const juce::StringArray& settings);
