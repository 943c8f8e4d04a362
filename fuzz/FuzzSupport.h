#pragma once

#include "common/UserMessage.h"

#include <cstdlib>

// What every fuzz target shares: a failed invariant stops the run like a sanitizer's finding,
// and messages meant for the user are dropped instead of printed for every input.
inline void require (bool condition)
{
    if (! condition)
        std::abort();
}

inline void silenceUserMessages()
{
    static const UserMessageHandler previous = setUserMessageHandler ([] (const UserMessage&) {});
    juce::ignoreUnused (previous);
}
