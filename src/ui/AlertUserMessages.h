#pragma once

#include "common/UserMessage.h"

// The application's way of showing user messages: a modal message box with an "OK" button. The
// framework keeps dispatching messages while the box is open.
void showAlertUserMessage (const UserMessage& message);

// Makes showAlertUserMessage the handler of every user message of the core.
void installAlertUserMessages();
