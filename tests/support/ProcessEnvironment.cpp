#include "ProcessEnvironment.h"

extern char** environ;

std::vector<std::string> environmentWith (const juce::StringArray& settings)
{
    std::vector<std::string> result;

    for (auto** entry = environ; *entry != nullptr; ++entry)
    {
        const auto current = juce::String::fromUTF8 (*entry);
        const auto name = current.upToFirstOccurrenceOf ("=", true, false);
        bool replaced = false;

        for (const auto& setting : settings)
            replaced = replaced || setting.startsWith (name);

        if (! replaced)
            result.emplace_back (*entry);
    }

    for (const auto& setting : settings)
        result.emplace_back (setting.toStdString());

    return result;
}

ExecVectors::ExecVectors (std::vector<std::string> argumentsToUse, const juce::StringArray& settings)
    : arguments (std::move (argumentsToUse)), environment (environmentWith (settings))
{
    for (auto& argument : arguments)
        argumentPointers.push_back (argument.data());

    for (auto& entry : environment)
        environmentPointers.push_back (entry.data());

    argumentPointers.push_back (nullptr);
    environmentPointers.push_back (nullptr);
}
