#include "InstanceHandover.h"
#include "InstanceLock.h"
#include "QuitRequestsOnMessageThread.h"

#include "support/TemporaryFolder.h"

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <csignal>
#include <future>
#include <sys/stat.h>

namespace
{
// Points the per-user runtime folder at a private temporary folder for one test.
class PrivateRuntimeFolder
{
public:
    PrivateRuntimeFolder()
        : previous (juce::SystemStats::getEnvironmentVariable ("XDG_RUNTIME_DIR", {}))
    {
        ::chmod (folder.get().getFullPathName().toRawUTF8(), 0700);
        ::setenv ("XDG_RUNTIME_DIR", folder.get().getFullPathName().toRawUTF8(), 1);
    }

    ~PrivateRuntimeFolder()
    {
        if (previous.isEmpty())
            ::unsetenv ("XDG_RUNTIME_DIR");
        else
            ::setenv ("XDG_RUNTIME_DIR", previous.toRawUTF8(), 1);
    }

    TemporaryFolder folder;

private:
    juce::String previous;
};

// Runs the message loop until the future is ready, so the listener can answer on this thread.
template <typename T>
T dispatchUntilReady (std::future<T>& result)
{
    for (int i = 0; i < 400 && result.wait_for (std::chrono::milliseconds (0)) != std::future_status::ready; ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);

    return result.get();
}
} // namespace

TEST (InstanceHandover, SecondStartReachesTheRunningInstanceWithItsCommandLine)
{
    PrivateRuntimeFolder runtime;
    juce::StringArray received;
    InstanceHandover running ("Torvesk Wav Transfer", [&] (const juce::String& commandLine) { received.add (commandLine); });
    ASSERT_TRUE (running.isListening());

    auto handedOver = std::async (std::launch::async, [] { return InstanceHandover::handOver ("Torvesk Wav Transfer", "--some args"); });

    EXPECT_TRUE (dispatchUntilReady (handedOver));
    EXPECT_EQ (received, juce::StringArray { "--some args" });
}

TEST (InstanceHandover, NothingToHandOverToWhenNoInstanceRuns)
{
    PrivateRuntimeFolder runtime;
    EXPECT_FALSE (InstanceHandover::handOver ("Torvesk Wav Transfer", {}));
}

TEST (InstanceHandover, ListensDespiteASocketFileLeftByAnEndedRun)
{
    PrivateRuntimeFolder runtime;
    const auto socket = InstanceHandover::socketFile ("Torvesk Wav Transfer");
    ASSERT_TRUE (socket.replaceWithText ("left over"));

    int calls = 0;
    InstanceHandover running ("Torvesk Wav Transfer", [&] (const juce::String&) { ++calls; });
    ASSERT_TRUE (running.isListening());

    auto handedOver = std::async (std::launch::async, [] { return InstanceHandover::handOver ("Torvesk Wav Transfer", {}); });
    EXPECT_TRUE (dispatchUntilReady (handedOver));
    EXPECT_EQ (calls, 1);
}

TEST (InstanceHandover, AnotherProgramsNameIsNotTakenForOurs)
{
    PrivateRuntimeFolder runtime;
    int calls = 0;
    InstanceHandover running ("Torvesk Wav Transfer", [&] (const juce::String&) { ++calls; });

    auto handedOver = std::async (std::launch::async, [] { return InstanceHandover::handOver ("Other Program", {}); });
    EXPECT_FALSE (dispatchUntilReady (handedOver));
    EXPECT_EQ (calls, 0);
}

TEST (InstanceHandover, SocketLivesInAFolderOnlyThisUserCanEnter)
{
    const auto saved = juce::SystemStats::getEnvironmentVariable ("XDG_RUNTIME_DIR", {});
    ::unsetenv ("XDG_RUNTIME_DIR");
    const auto folder = InstanceHandover::socketFile ("Torvesk Wav Transfer").getParentDirectory();

    struct stat info {};
    ASSERT_EQ (::lstat (folder.getFullPathName().toRawUTF8(), &info), 0);
    EXPECT_TRUE (S_ISDIR (info.st_mode));
    EXPECT_EQ (info.st_uid, ::getuid());
    EXPECT_EQ (info.st_mode & 077, 0u);

    if (saved.isNotEmpty())
        ::setenv ("XDG_RUNTIME_DIR", saved.toRawUTF8(), 1);
}

TEST (InstanceLock, OneHolderPerUserRuntimeFolderUntilItEnds)
{
    PrivateRuntimeFolder runtime;
    const juce::String name = "Torvesk Wav Transfer";

    {
        const InstanceLock first (name);
        EXPECT_TRUE (first.isHeld());
        EXPECT_FALSE (InstanceLock (name).isHeld()) << "a second instance of the same user";

        const auto file = InstanceLock::lockFile (name);
        EXPECT_EQ (file.getParentDirectory(), runtime.folder.get());
        struct stat info {};
        ASSERT_EQ (::stat (file.getFullPathName().toRawUTF8(), &info), 0);
        EXPECT_EQ (info.st_mode & 0777, 0600u);

        // Another user's runtime folder: their instance does not count as ours.
        PrivateRuntimeFolder othersRuntime;
        EXPECT_TRUE (InstanceLock (name).isHeld());
    }

    EXPECT_TRUE (InstanceLock (name).isHeld()) << "the file left behind locks nothing";
}

TEST (QuitRequestsOnMessageThread, EachSignalAndEachOwnRequestBecomesOneCallFromTheMessageLoop)
{
    struct Road
    {
        const char* name;
        std::function<void (QuitRequestsOnMessageThread&)> ask;
    };

    const Road roads[] = {
        { "SIGTERM", [] (QuitRequestsOnMessageThread&) { ASSERT_EQ (::raise (SIGTERM), 0); } },
        { "SIGINT", [] (QuitRequestsOnMessageThread&) { ASSERT_EQ (::raise (SIGINT), 0); } },
        { "SIGHUP", [] (QuitRequestsOnMessageThread&) { ASSERT_EQ (::raise (SIGHUP), 0); } },
        // The program's own request after the boxes of statuses 2 and 23.
        { "requestQuit", [] (QuitRequestsOnMessageThread& signals) { signals.requestQuit(); } },
    };

    for (const auto& road : roads)
    {
        SCOPED_TRACE (road.name);
        int calls = 0;
        bool onMessageThread = false;

        QuitRequestsOnMessageThread signals ([&]
        {
            ++calls;
            onMessageThread = juce::MessageManager::getInstance()->isThisTheMessageThread();
        });

        road.ask (signals);
        EXPECT_EQ (calls, 0) << "nothing runs before the message loop takes the request";

        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
        EXPECT_EQ (calls, 1);
        EXPECT_TRUE (onMessageThread);
    }
}
