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

void showAlertUserMessage (const UserMessage& message)
{
    juce::AlertWindow::showMessageBox (toBoxIcon (message.icon), message.title, message.text, TRANS ("OK"));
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
