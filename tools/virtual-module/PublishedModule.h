#pragma once

#include "VirtualModule.h"

#include <functional>
#include <memory>

// The software module published on the computer's MIDI system, as a device that is plugged in:
// one input and one output port created with JUCE's own createNewDevice under the module's name,
// so that another process (the window, wavtransfer program) finds it among its MIDI ports as it
// would find the hardware. What the host sends to the input goes to the module; what the module
// answers leaves on the output.
class PublishedModule final : private juce::MidiInputCallback,
                              private MidiInputPortCallback
{
public:
    // Called with each message from the host, on the MIDI thread, before the module handles it.
    using HostMessageObserver = std::function<void (const juce::MidiMessage&)>;

    PublishedModule (VirtualModule& module, const juce::String& portName, HostMessageObserver observer = {});

    // Stops taking messages first, then closes the ports.
    ~PublishedModule() override;

    // False when the MIDI system refused a port (no sequencer, for example).
    bool isPublished() const noexcept { return input != nullptr && output != nullptr; }

    // The identifiers the host lists: the input the host sends to, the output it listens to.
    juce::MidiDeviceInfo getInputInfo() const;
    juce::MidiDeviceInfo getOutputInfo() const;

private:
    // From the host, on JUCE's MIDI thread.
    void handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage& message) override;

    // From the module, on its own thread.
    void handleIncomingMidiMessage (MidiInputPort&, const juce::MidiMessage& message) override;

    HostMessageObserver observer;
    std::unique_ptr<MidiOutputPort> toModule;
    std::unique_ptr<MidiInputPort> fromModule;
    std::unique_ptr<juce::MidiOutput> output;
    std::unique_ptr<juce::MidiInput> input;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PublishedModule)
};
