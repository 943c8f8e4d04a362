#include "PublishedPorts.h"

std::unique_ptr<juce::MidiOutput> createPublishedOutput (const juce::String& name)
{
    return juce::MidiOutput::createNewDevice (name);
}

std::unique_ptr<juce::MidiInput> createPublishedInput (const juce::String& name, juce::MidiInputCallback* callback)
{
    return juce::MidiInput::createNewDevice (name, callback);
}
