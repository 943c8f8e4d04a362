#include "JuceInputThread.h"

#include <juce_core/juce_core.h>

bool juceInputThreadRuns()
{
    // A thread's name is in its task's comm file; JUCE's name fits the kernel's 15 characters.
    for (const auto& task : juce::File ("/proc/self/task").findChildFiles (juce::File::findDirectories, false))
        if (task.getChildFile ("comm").loadFileAsString().trim() == "JUCE MIDI Input")
            return true;

    return false;
}

bool waitUntilJuceInputThreadHasEnded (int timeoutMs)
{
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

    while (juceInputThreadRuns())
    {
        if (juce::Time::getMillisecondCounter() >= deadline)
            return false;

        juce::Thread::sleep (5);
    }

    return true;
}
