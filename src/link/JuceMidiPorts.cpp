#include "JuceMidiPorts.h"

#include "CallbackGate.h"
#include "QuietAlsa.h"

namespace
{
// Hands JUCE's deliveries on to our callback, naming this port as their source. Partial SysEx
// deliveries stay with juce::MidiInputCallback's default, which ignores them. JUCE's stop() does
// not wait for a callback that is running; the gate does.
class JuceMidiInputPort final : public MidiInputPort,
                                private juce::MidiInputCallback
{
public:
    explicit JuceMidiInputPort (MidiInputPortCallback& callbackToUse)
        : callback (callbackToUse)
    {
    }

    ~JuceMidiInputPort() override
    {
        if (device != nullptr)
            stop();

        device.reset();
    }

    bool open (const juce::String& identifier)
    {
        device = juce::MidiInput::openDevice (identifier, this);
        return device != nullptr;
    }

    juce::MidiDeviceInfo getDeviceInfo() const override { return device->getDeviceInfo(); }

    void start() override
    {
        gate->open();
        device->start();
    }

    void stop() override
    {
        device->stop();
        gate->closeAndWait();
    }

private:
    void handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage& message) override
    {
        // The callback may delete this port; the gate must outlive the call all the same.
        const auto keepGate = gate;
        keepGate->callIfOpen ([&] { callback.handleIncomingMidiMessage (*this, message); });
    }

    MidiInputPortCallback& callback;
    const std::shared_ptr<CallbackGate> gate = std::make_shared<CallbackGate>();
    std::unique_ptr<juce::MidiInput> device;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (JuceMidiInputPort)
};

class JuceMidiOutputPort final : public MidiOutputPort
{
public:
    explicit JuceMidiOutputPort (std::unique_ptr<juce::MidiOutput> deviceToUse)
        : device (std::move (deviceToUse))
    {
    }

    juce::MidiDeviceInfo getDeviceInfo() const override { return device->getDeviceInfo(); }
    void sendMessageNow (const juce::MidiMessage& message) override { device->sendMessageNow (message); }
    void stopBackgroundThread() override { device->stopBackgroundThread(); }

private:
    std::unique_ptr<juce::MidiOutput> device;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (JuceMidiOutputPort)
};
} // namespace

JuceMidiPorts::JuceMidiPorts()
{
    silenceAlsaErrorPrinting();
}

juce::Array<juce::MidiDeviceInfo> JuceMidiPorts::listInputs()
{
    return juce::MidiInput::getAvailableDevices();
}

juce::Array<juce::MidiDeviceInfo> JuceMidiPorts::listOutputs()
{
    return juce::MidiOutput::getAvailableDevices();
}

std::unique_ptr<MidiInputPort> JuceMidiPorts::openInput (int index, MidiInputPortCallback& callback)
{
    const auto inputs = listInputs();

    if (! juce::isPositiveAndBelow (index, inputs.size()))
        return {};

    auto port = std::make_unique<JuceMidiInputPort> (callback);

    if (! port->open (inputs.getReference (index).identifier))
        return {};

    return port;
}

std::unique_ptr<MidiOutputPort> JuceMidiPorts::openOutput (const juce::String& identifier)
{
    if (auto device = juce::MidiOutput::openDevice (identifier))
        return std::make_unique<JuceMidiOutputPort> (std::move (device));

    return {};
}
