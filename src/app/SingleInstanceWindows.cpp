#include "SingleInstance.h"

// On Windows JUCE's own mechanism does all of it: a named lock per application, and a broadcast
// that reaches the running instance, whose anotherInstanceStarted brings the window to the front.
struct SingleInstance::Parts
{
};

SingleInstance::SingleInstance() : parts (std::make_unique<Parts>()) {}

SingleInstance::~SingleInstance() = default;

bool SingleInstance::frameworkKeepsOneInstance()
{
    return true;
}

bool SingleInstance::claim (const juce::String&, const juce::String&)
{
    // JUCE has handed a second start over before the application was initialised.
    return true;
}

void SingleInstance::listen (const juce::String&, std::function<void (const juce::String&)>)
{
}
