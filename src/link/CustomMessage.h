#pragma once

#include <juce_events/juce_events.h>

// One status of the module link, posted to its listener with juce::MessageListener::postMessage.
// The framework delivers it on the message thread and deletes it afterwards; it is the only thing
// that crosses from the link's MIDI thread to the message thread.
class CCustomMessage final : public juce::Message
{
public:
    CCustomMessage (int statusToUse, int value1ToUse = 0, int value2ToUse = 0) noexcept
        : status (statusToUse), value1 (value1ToUse), value2 (value2ToUse)
    {
    }

    const juce::int32 status;
    const juce::int32 value1;
    const juce::int32 value2;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CCustomMessage)
};
