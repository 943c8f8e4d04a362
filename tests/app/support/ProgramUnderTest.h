#pragma once

#include <juce_core/juce_core.h>

#include <sys/types.h>

// One run of the real program, started with its own home and runtime folders so that it meets
// no other instance but those a test starts on purpose. It ends with the object, and with the
// test runner, should the runner end first.
class ProgramUnderTest final
{
public:
    // displayName: the X display to show the window on; by default this process's $DISPLAY.
    ProgramUnderTest (const juce::File& home, const juce::File& runtimeFolder, const juce::String& displayName = {});
    ~ProgramUnderTest();

    pid_t pid() const noexcept { return childPid; }

    // Waits for the process to end; the exit code, or -1 when it did not end in time or was
    // ended by a signal.
    int waitForExit (int timeoutMs);
    bool hasExited() const noexcept { return exited; }

    void sendSignal (int signalNumber);

private:
    pid_t childPid = -1;
    bool exited = false;
    int exitCode = -1;

    JUCE_DECLARE_NON_COPYABLE (ProgramUnderTest)
};
