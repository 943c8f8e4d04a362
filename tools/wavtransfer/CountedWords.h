#pragma once

#include <juce_core/juce_core.h>

// A count with its noun in the right number: "1 sample", "2 samples", "0 samples".
inline juce::String counted (juce::int64 count, const char* one, const char* many)
{
    return juce::String (count) + " " + (count == 1 ? one : many);
}
