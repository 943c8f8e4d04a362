#pragma once

#include "InstalledHandler.h"

#include <juce_core/juce_core.h>

#include <functional>

// The one road by which core code tells the user something. The code that finds a failure calls
// showUserMessage at that place; what the user then sees depends on who drives the core: the
// application installs a modal message box, the command line prints to stderr, and tests record
// the texts. The core itself never includes GUI headers.

enum class UserMessageIcon
{
    none,
    info,
    warning
};

struct UserMessage
{
    UserMessageIcon icon = UserMessageIcon::none;
    juce::String title;
    juce::String text;

    // What the text leaves out (the file and the reason), for the command line, which prints it
    // after the text; the window's box keeps its text as it is.
    juce::String detail;
};

using UserMessageHandler = std::function<void (const UserMessage&)>;

// Shows (or prints, or records) one message and returns when the user has seen it: with the
// application's handler this is after the box was closed.
void showUserMessage (UserMessageIcon icon, const juce::String& title, const juce::String& text,
                      const juce::String& detail = {});

// Installs the handler that showUserMessage uses and returns the one it replaces. With no handler
// installed, messages go to stderr.
UserMessageHandler setUserMessageHandler (UserMessageHandler handler);

// Installs a handler for as long as it lives, then puts the previous one back.
using ScopedUserMessageHandler = InstalledHandler<UserMessageHandler>::Scoped;

// Writes "title: text" (or the text alone) to stderr; the command line's handler.
void printUserMessageToStderr (const UserMessage& message);
