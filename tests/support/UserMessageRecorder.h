#pragma once

#include "common/UserMessage.h"

#include <vector>

// Records every user message while it lives, instead of showing or printing it.
class UserMessageRecorder final
{
public:
    UserMessageRecorder()
        : scope ([this] (const UserMessage& message) { messages.push_back (message); })
    {
    }

    std::vector<juce::String> texts() const
    {
        std::vector<juce::String> result;

        for (const auto& message : messages)
            result.push_back (message.text);

        return result;
    }

    std::vector<UserMessage> messages;

private:
    ScopedUserMessageHandler scope;
};
