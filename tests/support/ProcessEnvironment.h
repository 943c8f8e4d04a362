#pragma once

#include <juce_core/juce_core.h>

#include <string>
#include <vector>

// This process's environment with the given settings ("NAME=value") put in place of their names'
// values, for a child process started with execve.
std::vector<std::string> environmentWith (const juce::StringArray& settings);

// The argument and environment vectors execve takes, made before fork (nothing may be allocated
// between fork and exec), with the strings they point into.
class ExecVectors final
{
public:
    ExecVectors (std::vector<std::string> arguments, const juce::StringArray& settings);

    char* const* argv() noexcept { return argumentPointers.data(); }
    char* const* envp() noexcept { return environmentPointers.data(); }

private:
    std::vector<std::string> arguments, environment;
    std::vector<char*> argumentPointers, environmentPointers;
};
