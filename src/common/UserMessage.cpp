#include "UserMessage.h"

#include <iostream>
#include <mutex>

namespace
{
std::mutex handlerLock;

UserMessageHandler& installedHandler()
{
    static UserMessageHandler handler;
    return handler;
}
} // namespace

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
    UserMessageHandler handler;

    {
        // Copy the handler out: a modal box keeps the message loop running, and a handler that
        // is replaced meanwhile must not be destroyed while it is being called.
        const std::lock_guard<std::mutex> guard (handlerLock);
        handler = installedHandler();
    }

    const UserMessage message { icon, title, text, detail };

    if (handler)
        handler (message);
    else
        printUserMessageToStderr (message);
}

UserMessageHandler setUserMessageHandler (UserMessageHandler handler)
{
    const std::lock_guard<std::mutex> guard (handlerLock);
    std::swap (installedHandler(), handler);
    return handler;
}

ScopedUserMessageHandler::ScopedUserMessageHandler (UserMessageHandler handler)
    : previous (setUserMessageHandler (std::move (handler)))
{
}

ScopedUserMessageHandler::~ScopedUserMessageHandler()
{
    setUserMessageHandler (std::move (previous));
}
