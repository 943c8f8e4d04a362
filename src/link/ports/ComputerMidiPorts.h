#pragma once

#include "JuceMidiPorts.h"
#include "PortRoutes.h"

#include <map>
#include <mutex>

// The computer's MIDI ports as the program reaches them: the ports JUCE lists, each listed once.
// Inputs are JUCE's on Linux and WinMM's, read by our own WinMmInputPort, on Windows (see
// ComputerInputs.h); outputs of programs' software ports are JUCE's. An output that belongs to a MIDI
// interface (a sound card on Linux) is written through the card's raw MIDI device instead, at the
// device's own pace: JUCE sends a message as one sequencer event, and the kernel's bridge to the
// card drops every byte of it beyond its 4,096-byte buffer. When another program's connection
// holds that device, the output writes through that connection in pieces that fit the bridge's
// buffer; when it cannot, the output stays closed, with the reason. A card's input
// that JUCE opened but could not subscribe to (another program reads the card's raw MIDI input)
// is closed again, with the reason: it would hear nothing.
class ComputerMidiPorts final : public MidiPorts
{
public:
    ComputerMidiPorts() = default;

    juce::Array<juce::MidiDeviceInfo> listInputs() override;
    juce::Array<juce::MidiDeviceInfo> listOutputs() override;
    std::unique_ptr<MidiInputPort> openInput (const juce::String& identifier, MidiInputPortCallback& callback) override;
    std::unique_ptr<MidiOutputPort> openOutput (const juce::String& identifier) override;
    juce::String whyOutputCannotOpen (const juce::String& identifier) override;
    juce::String whatOutputGoesThrough (const juce::String& identifier) override;
    juce::String whyInputCannotOpen (const juce::String& identifier) override;
    PortRoute routeOf (const juce::MidiDeviceInfo& port, bool isOutput) override;

private:
    JuceMidiPorts juce;
    PortRoutes routes;

    std::mutex refusalLock;
    std::map<juce::String, juce::String> refusals, notes, inputRefusals;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ComputerMidiPorts)
};
