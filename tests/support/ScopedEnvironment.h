#pragma once

#include <juce_core/juce_core.h>

#include <cstdlib>

// Sets one environment variable for as long as it lives (an empty value unsets it), then puts
// the old value back.
class ScopedEnvironment final
{
public:
    ScopedEnvironment (const char* variableName, const juce::String& value)
        : name (variableName), previous (juce::SystemStats::getEnvironmentVariable (variableName, {}))
    {
        set (value);
    }

    ~ScopedEnvironment() { set (previous); }

private:
    void set (const juce::String& value)
    {
        if (value.isEmpty())
            ::unsetenv (name);
        else
            ::setenv (name, value.toRawUTF8(), 1);
    }

    const char* name;
    juce::String previous;

    JUCE_DECLARE_NON_COPYABLE (ScopedEnvironment)
};
