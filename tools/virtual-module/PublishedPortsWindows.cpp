#include "PublishedPorts.h"

// Windows' MIDI system offers no ports that a program creates for others to open; the module
// can only be reached in-process there (wavtransfer program --virtual).
std::unique_ptr<juce::MidiOutput> createPublishedOutput (const juce::String&)
{
    return nullptr;
}

std::unique_ptr<juce::MidiInput> createPublishedInput (const juce::String&, juce::MidiInputCallback*)
{
    return nullptr;
}
