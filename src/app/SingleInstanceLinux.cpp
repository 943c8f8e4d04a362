#include "SingleInstance.h"

#include "InstanceHandover.h"
#include "InstanceLock.h"

#include "compat/JuceChecked.h"

#include <juce_events/juce_events.h>

static_assert (compat::isCheckedJuce (0x070005, 0x080006),
               "The instance lock and hand-over of our own were read against JUCE 7.0.5 and 8.0.6 only: "
               "read this JUCE's juce_core/native/juce_SharedCode_posix.h (InterProcessLock: where its "
               "file lies) and juce_events/native/juce_Messaging_linux.cpp (broadcastMessage), run "
               "RunningProgram.SecondStart* and RunningProgram.ARunningCopyOfAnotherUser*, then add "
               "the version here");

namespace
{
constexpr int handOverAttempts = 20;
constexpr int handOverRetryMs = 100;
} // namespace

struct SingleInstance::Parts
{
    std::unique_ptr<InstanceLock> lock;
    std::unique_ptr<InstanceHandover> handover;
};

SingleInstance::SingleInstance() : parts (std::make_unique<Parts>()) {}

SingleInstance::~SingleInstance() = default;

bool SingleInstance::frameworkKeepsOneInstance()
{
    // JUCE's lock on Linux is one file in /var/tmp for the whole machine, and its broadcast
    // between processes does nothing there (see InstanceLock and InstanceHandover).
    return false;
}

bool SingleInstance::claim (const juce::String& appName, const juce::String& commandLine)
{
    parts->lock = std::make_unique<InstanceLock> (appName);

    if (parts->lock->isHeld())
        return true;

    // Another instance of this user runs: bring its window to the front, and end. It may be
    // starting still, and not listen yet.
    for (int attempt = 0; attempt < handOverAttempts; ++attempt)
    {
        if (InstanceHandover::handOver (appName, commandLine))
            break;

        juce::Thread::sleep (handOverRetryMs);
    }

    return false;
}

void SingleInstance::listen (const juce::String& appName, std::function<void (const juce::String&)> onAnotherInstance)
{
    parts->handover = std::make_unique<InstanceHandover> (appName, std::move (onAnotherInstance));
}
