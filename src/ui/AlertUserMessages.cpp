#include "AlertUserMessages.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
juce::MessageBoxIconType toBoxIcon (UserMessageIcon icon)
{
    switch (icon)
    {
        case UserMessageIcon::info:    return juce::MessageBoxIconType::InfoIcon;
        case UserMessageIcon::warning: return juce::MessageBoxIconType::WarningIcon;
        case UserMessageIcon::none:    break;
    }

    return juce::MessageBoxIconType::NoIcon;
}
} // namespace

juce::String boxText (const UserMessage& message)
{
    return message.detail.isEmpty() ? message.text : message.text + "\n\n" + message.detail;
}

void showAlertUserMessage (const UserMessage& message)
{
    // The detail (the file and the system's reason) goes below the message, as the command line
    // puts it behind it: "Open file fail!" alone leaves the user nothing to act on.
    juce::AlertWindow::showMessageBox (toBoxIcon (message.icon), message.title, boxText (message), TRANS ("OK"));
}

bool askWithAlertBox (const UserQuestion& question)
{
    return juce::AlertWindow::showOkCancelBox (toBoxIcon (question.icon), question.title, question.text,
                                               question.firstAnswer, question.secondAnswer, nullptr, nullptr);
}

void installAlertUserMessages()
{
    setUserMessageHandler (showAlertUserMessage);
    setUserQuestionHandler (askWithAlertBox);
}
