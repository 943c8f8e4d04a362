#pragma once

#include <juce_core/juce_core.h>

// Keeps the program to one running instance per user: a lock on a file in the user's private
// runtime folder, beside the hand-over socket. The framework's own instance lock on Linux is one
// file in /var/tmp for the whole machine, so another user's running copy (or a lock file another
// user left writable) would end every start at once, without a window or a word.
class InstanceLock final
{
public:
    // Tries once to take the lock of appName, without waiting.
    explicit InstanceLock (const juce::String& appName);

    // Releases the lock; the file stays, a later start takes it again.
    ~InstanceLock();

    // False when another instance of this user holds the lock. True when this one holds it, and
    // also when no private folder could be had: the program then starts rather than refuse
    // without a reason.
    bool isHeld() const noexcept { return held; }

    static juce::File lockFile (const juce::String& appName);

private:
    int fd = -1;
    bool held = false;

    JUCE_DECLARE_NON_COPYABLE (InstanceLock)
};
