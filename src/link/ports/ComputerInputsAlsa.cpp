#include "ComputerInputs.h"

std::unique_ptr<MidiInputPort> openComputerInput (JuceMidiPorts& juce, const juce::String& identifier, MidiInputPortCallback& callback)
{
    return juce.openInput (identifier, callback);
}
