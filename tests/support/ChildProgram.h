#pragma once

#include <juce_core/juce_core.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include <sys/types.h>

// One of our programs run as a process of its own, as a user runs it beside another: it inherits
// this process's environment (with some settings changed), and what it prints on standard output
// and standard error is collected on a thread, so that it never blocks on a full pipe and a test
// can wait for a line. Deleting the object kills a process that is still running.
class ChildProgram final
{
public:
    // Settings are "NAME=value"; they replace those of this process.
    ChildProgram (const juce::StringArray& command, const juce::StringArray& settings = {});
    ~ChildProgram();

    bool isRunning() const noexcept { return childPid > 0 && ! exited; }
    pid_t pid() const noexcept { return childPid; }

    // Everything printed so far.
    juce::String getOutput() const;

    // Waits until the output contains the text; false when it did not within the time or the
    // process ended without printing it.
    bool waitForOutput (const juce::String& text, int timeoutMs);

    // The exit code, or -1 when the process did not end in time or was ended by a signal.
    int waitForExit (int timeoutMs);

    void sendSignal (int signalNumber);

private:
    void collectOutput (int fd);

    pid_t childPid = -1;
    bool exited = false;
    int exitCode = -1;

    mutable std::mutex lock;
    std::condition_variable outputChanged;
    juce::String output;
    bool outputClosed = false;
    std::thread reader;

    JUCE_DECLARE_NON_COPYABLE (ChildProgram)
};
