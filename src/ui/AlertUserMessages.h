#pragma once

#include "common/UserMessage.h"
#include "common/UserQuestion.h"

// The application's way of showing user messages: a modal message box with an "OK" button. The
// framework keeps dispatching messages while the box is open.
void showAlertUserMessage (const UserMessage& message);

// What the box says: the message's text, and its detail (the file and the system's reason) on a
// paragraph of its own below when there is one.
juce::String boxText (const UserMessage& message);

// The same for a question: a modal box with its two answers as buttons, the first one the default.
bool askWithAlertBox (const UserQuestion& question);

// Makes these the handlers of every user message and question of the core.
void installAlertUserMessages();
