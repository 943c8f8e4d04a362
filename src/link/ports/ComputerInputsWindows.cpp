#include "ComputerInputs.h"

#include "WinMmInputPort.h"

std::unique_ptr<MidiInputPort> openComputerInput (JuceMidiPorts& juce, const juce::String& identifier, MidiInputPortCallback& callback)
{
    // JUCE lists WinMM's inputs in WinMM's order, so a port's place in the list is its device
    // index. A port that went away since the search listed it is not there, and nothing opens.
    const auto inputs = juce.listInputs();

    for (int index = 0; index < inputs.size(); ++index)
        if (inputs.getReference (index).identifier == identifier)
            return WinMmInputPort::open ((unsigned int) index, inputs.getReference (index), callback);

    return {};
}
