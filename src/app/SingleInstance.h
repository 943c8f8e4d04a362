#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>

// Keeps the program to one running instance per user and hands a second start over to the
// running instance, whose window then comes to the front. One file per platform:
// SingleInstanceLinux.cpp (a lock and a socket of the user's own, see InstanceLock and
// InstanceHandover) and SingleInstanceWindows.cpp (JUCE's own mechanism, which works there).
class SingleInstance final
{
public:
    SingleInstance();
    ~SingleInstance();

    // True when JUCE's own mechanism keeps to one instance, so the application answers false to
    // moreThanOneInstanceAllowed and JUCE calls anotherInstanceStarted.
    static bool frameworkKeepsOneInstance();

    // Claims the single instance for this start. False when another instance runs: the command
    // line has then been handed over to it, and this start should end.
    bool claim (const juce::String& appName, const juce::String& commandLine);

    // Listens for later starts until destroyed; onAnotherInstance gets their command line on the
    // message thread.
    void listen (const juce::String& appName, std::function<void (const juce::String&)> onAnotherInstance);

private:
    struct Parts;
    std::unique_ptr<Parts> parts;

    JUCE_DECLARE_NON_COPYABLE (SingleInstance)
};
