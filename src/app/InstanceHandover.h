#pragma once

#include <juce_core/juce_core.h>

#include <functional>

// Hands a second start of the program over to the running instance. The instance lock
// (InstanceLock) keeps a second instance of the same user from running, but on Linux the
// framework cannot reach the first instance (its broadcast between processes does nothing
// there), so the first window would never come to the front. This channel does that part: the
// running instance listens on a local socket that only the same user can reach; a second start
// connects, sends its command line and ends.
class InstanceHandover final
{
public:
    // The running instance: listens until destroyed. onAnotherInstance gets the other start's
    // command line, on the message thread.
    InstanceHandover (const juce::String& appName,
                      std::function<void (const juce::String&)> onAnotherInstance);
    ~InstanceHandover();

    bool isListening() const noexcept { return listenFd >= 0; }

    // A starting instance: sends its command line to the running one. True when a running
    // instance took it, and this start should end.
    static bool handOver (const juce::String& appName, const juce::String& commandLine);

    // Where the socket of appName lives for this user; empty when no private folder can be had.
    static juce::File socketFile (const juce::String& appName);

private:
    void acceptConnection();

    juce::String appName;
    std::function<void (const juce::String&)> onAnotherInstance;
    juce::File socketPath;
    int listenFd = -1;

    JUCE_DECLARE_NON_COPYABLE (InstanceHandover)
};
