#pragma once

#include "MidiPorts.h"

// Another port layer's ports, only those whose name contains a given text (case-sensitive). The
// module's own name rule still applies on top: this only narrows where the link looks.
class FilteredMidiPorts final : public MidiPorts
{
public:
    FilteredMidiPorts (MidiPorts& inner, const juce::String& nameContains);

    juce::Array<juce::MidiDeviceInfo> listInputs() override;
    juce::Array<juce::MidiDeviceInfo> listOutputs() override;
    std::unique_ptr<MidiInputPort> openInput (int index, MidiInputPortCallback& callback) override;
    std::unique_ptr<MidiOutputPort> openOutput (const juce::String& identifier) override;

private:
    bool passes (const juce::MidiDeviceInfo& port) const;

    MidiPorts& inner;
    const juce::String nameContains;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FilteredMidiPorts)
};
