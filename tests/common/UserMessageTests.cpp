#include "support/UserMessageRecorder.h"

#include <gtest/gtest.h>

TEST (UserMessage, ReachesTheInstalledHandlerWithIconTitleAndText)
{
    UserMessageRecorder recorder;

    showUserMessage (UserMessageIcon::warning, "Error", "Failed to write sample data");

    ASSERT_EQ (recorder.messages.size(), 1u);
    EXPECT_EQ (recorder.messages[0].icon, UserMessageIcon::warning);
    EXPECT_EQ (recorder.messages[0].title, "Error");
    EXPECT_EQ (recorder.messages[0].text, "Failed to write sample data");
}

TEST (UserMessage, ScopedHandlerPutsThePreviousOneBack)
{
    UserMessageRecorder outer;

    {
        UserMessageRecorder inner;
        showUserMessage (UserMessageIcon::none, {}, "inner");
        EXPECT_EQ (inner.texts(), std::vector<juce::String> { "inner" });
    }

    showUserMessage (UserMessageIcon::none, {}, "outer");
    EXPECT_EQ (outer.texts(), std::vector<juce::String> { "outer" });
}

TEST (UserMessage, HandlerReplacedWhileShowingDoesNotCutTheRunningCall)
{
    // A modal box runs the message loop, during which another handler may be installed.
    std::vector<juce::String> seen;
    ScopedUserMessageHandler scope ([&seen] (const UserMessage& message)
    {
        auto replacedBy = setUserMessageHandler ([] (const UserMessage&) {});
        seen.push_back (message.text);
        setUserMessageHandler (std::move (replacedBy));
    });

    showUserMessage (UserMessageIcon::info, {}, "still here");
    EXPECT_EQ (seen, std::vector<juce::String> { "still here" });
}
