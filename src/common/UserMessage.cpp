#include "UserMessage.h"

#include <iostream>

void printUserMessageToStderr (const UserMessage& message)
{
    if (message.title.isNotEmpty())
        std::cerr << message.title << ": ";

    std::cerr << message.text;

    if (message.detail.isNotEmpty())
        std::cerr << " (" << message.detail << ")";

    std::cerr << std::endl;
}

void showUserMessage (UserMessageIcon icon, const juce::String& title, const juce::String& text, const juce::String& detail)
{
    const auto handler = InstalledHandler<UserMessageHandler>::get();
    const UserMessage message { icon, title, text, detail };

    if (handler)
        handler (message);
    else
        printUserMessageToStderr (message);
}

UserMessageHandler setUserMessageHandler (UserMessageHandler handler)
{
    return InstalledHandler<UserMessageHandler>::set (std::move (handler));
}
