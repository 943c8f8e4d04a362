#pragma once

#include "VirtualModuleSettings.h"

#include "link/ports/MidiPorts.h"

#include <functional>
#include <memory>

// The MIDI ports of a computer on which the software module is plugged in: the ports of the
// module and of other devices, in a given order, behind the port layer the product uses. Messages
// sent to the module's output ports go to the module; its answer to one arrives on the started
// openings of the module's input that pairs with that output: the module's k-th output with its
// k-th input, counting only the module's ports. Open ports may outlive this object; they then
// lead nowhere.
class VirtualMidiPorts final : public MidiPorts
{
public:
    // Receives each message sent to one of the module's output ports, on the sender's thread.
    using ModuleReceiver = std::function<void (int outputIndex, const juce::MidiMessage& message)>;

    VirtualMidiPorts (std::vector<VirtualPort> inputs, std::vector<VirtualPort> outputs, ModuleReceiver receiver);
    ~VirtualMidiPorts() override;

    juce::Array<juce::MidiDeviceInfo> listInputs() override;
    juce::Array<juce::MidiDeviceInfo> listOutputs() override;
    std::unique_ptr<MidiInputPort> openInput (const juce::String& identifier, MidiInputPortCallback& callback) override;
    std::unique_ptr<MidiOutputPort> openOutput (const juce::String& identifier) override;

    // Hands the module's answer to a message that came in on this output to the callback of every
    // started opening of the input that pairs with it, on the calling thread: the module's own.
    void sendToHost (const juce::MidiMessage& message, int outputIndex);

    // From now on, messages sent to the module's ports go nowhere.
    void disconnectModule();

    // What the host did with the ports, in order: "open input 0", "start input 0",
    // "stop input 0", "close input 0", "open output 1", "stop output 1 background thread",
    // "close output 1", and "open input 2 failed" when a port could not be opened.
    juce::StringArray getActivity() const;

    int getOpenInputCount() const;
    int getOpenOutputCount() const;

    static juce::String inputIdentifier (int index);
    static juce::String outputIdentifier (int index);

    struct Shared;
    struct InputEndpoint;

private:
    std::shared_ptr<Shared> shared;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VirtualMidiPorts)
};
