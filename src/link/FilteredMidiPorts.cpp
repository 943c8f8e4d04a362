#include "FilteredMidiPorts.h"

FilteredMidiPorts::FilteredMidiPorts (MidiPorts& innerToUse, const juce::String& nameContainsToUse)
    : inner (innerToUse), nameContains (nameContainsToUse)
{
}

bool FilteredMidiPorts::passes (const juce::MidiDeviceInfo& port) const
{
    return port.name.contains (nameContains);
}

juce::Array<juce::MidiDeviceInfo> FilteredMidiPorts::listInputs()
{
    juce::Array<juce::MidiDeviceInfo> result;

    for (const auto& port : inner.listInputs())
        if (passes (port))
            result.add (port);

    return result;
}

juce::Array<juce::MidiDeviceInfo> FilteredMidiPorts::listOutputs()
{
    juce::Array<juce::MidiDeviceInfo> result;

    for (const auto& port : inner.listOutputs())
        if (passes (port))
            result.add (port);

    return result;
}

std::unique_ptr<MidiInputPort> FilteredMidiPorts::openInput (int index, MidiInputPortCallback& callback)
{
    // An input is opened by its number in the list, so the filtered number is turned back into
    // the inner layer's.
    const auto inputs = inner.listInputs();
    int passed = 0;

    for (int i = 0; i < inputs.size(); ++i)
    {
        if (! passes (inputs.getReference (i)))
            continue;

        if (passed++ == index)
            return inner.openInput (i, callback);
    }

    return {};
}

std::unique_ptr<MidiOutputPort> FilteredMidiPorts::openOutput (const juce::String& identifier)
{
    for (const auto& port : inner.listOutputs())
        if (port.identifier == identifier && passes (port))
            return inner.openOutput (identifier);

    return {};
}
