#pragma once

#include <juce_events/juce_events.h>

// Runs the message loop until the condition holds; false when it still does not hold after the
// limit, which only guards against a test hanging and is never the thing tested.
template <typename Condition>
bool runMessageLoopUntil (Condition&& condition, int limitMs = 60000)
{
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) limitMs;

    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() > deadline)
            return false;

        juce::MessageManager::getInstance()->runDispatchLoopUntil (2);
    }

    return true;
}
