#include "MidiSystem.h"

// Windows' MIDI services are always there; a computer without devices lists no ports.
bool canOpenMidiSystem()
{
    return true;
}

juce::String whyThereIsNoMidiSystem()
{
    return {};
}
