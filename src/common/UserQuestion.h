#pragma once

#include "UserMessage.h"

// A question with two answers, by the same road as the user messages: the application shows a
// modal box with two buttons, and tests answer as they are told. With no handler installed (the
// command line asks nothing) the answer is the second one, so the second answer is always the one
// that does only what the user asked for before the question.

struct UserQuestion
{
    UserMessageIcon icon = UserMessageIcon::none;
    juce::String title;
    juce::String text;
    juce::String firstAnswer;
    juce::String secondAnswer;
};

// True for the first answer.
using UserQuestionHandler = std::function<bool (const UserQuestion&)>;

// Asks and returns once the user has answered: true for the first answer.
bool askUser (const UserQuestion& question);

// Installs the handler that askUser uses and returns the one it replaces.
UserQuestionHandler setUserQuestionHandler (UserQuestionHandler handler);

// Installs a handler for as long as it lives, then puts the previous one back.
using ScopedUserQuestionHandler = InstalledHandler<UserQuestionHandler>::Scoped;
