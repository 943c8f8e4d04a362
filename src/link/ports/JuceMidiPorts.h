#pragma once

#include "MidiPorts.h"

// The computer's MIDI ports, through juce::MidiInput and juce::MidiOutput (ALSA on Linux).
// Without a MIDI system there are no ports, and nothing is printed about it.
class JuceMidiPorts final : public MidiPorts
{
public:
    JuceMidiPorts();
    ~JuceMidiPorts() override;

    juce::Array<juce::MidiDeviceInfo> listInputs() override;
    juce::Array<juce::MidiDeviceInfo> listOutputs() override;
    std::unique_ptr<MidiInputPort> openInput (const juce::String& identifier, MidiInputPortCallback& callback) override;
    std::unique_ptr<MidiOutputPort> openOutput (const juce::String& identifier) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (JuceMidiPorts)
};
