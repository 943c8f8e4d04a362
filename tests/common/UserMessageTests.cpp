#include "support/UserMessageRecorder.h"

#include <gtest/gtest.h>

#include <memory>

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

TEST (UserMessage, HandlerReplacedWhileShowingStaysAliveUntilItReturns)
{
    // A modal box runs the message loop, during which another handler may be installed and the
    // old one dropped. The running call must keep what it holds until it returns.
    auto held = std::make_shared<int> (0);
    std::weak_ptr<int> watch = held;
    bool aliveAfterReplacement = false;

    setUserMessageHandler ([held = std::move (held), &watch, &aliveAfterReplacement] (const UserMessage&)
    {
        setUserMessageHandler (nullptr); // the installed copy of this handler is gone now
        aliveAfterReplacement = ! watch.expired();
    });

    showUserMessage (UserMessageIcon::info, {}, "replaced while showing");

    EXPECT_TRUE (aliveAfterReplacement);
    EXPECT_TRUE (watch.expired()) << "and it is released once the call has returned";
}
