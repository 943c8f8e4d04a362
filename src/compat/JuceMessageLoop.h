#pragma once

#include <juce_events/juce_events.h>

// One step of JUCE's own message loop: dispatches the next message of the system's queue and
// returns whether there was one. JUCE declares it in no header; JUCE 7 has it in namespace juce,
// JUCE 8 in juce::detail.
#if JUCE_MAJOR_VERSION >= 8
namespace juce::detail
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}
#else
namespace juce
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}
#endif

namespace compat
{
inline bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages)
{
#if JUCE_MAJOR_VERSION >= 8
    return juce::detail::dispatchNextMessageOnSystemQueue (returnIfNoPendingMessages);
#else
    return juce::dispatchNextMessageOnSystemQueue (returnIfNoPendingMessages);
#endif
}
} // namespace compat
