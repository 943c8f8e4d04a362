#include "JuceMidiPorts.h"

#include "QuietAlsa.h"

namespace
{
// Hands JUCE's deliveries on to our callback, naming this port as their source. Partial SysEx
// deliveries stay with juce::MidiInputCallback's default, which ignores them.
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
        // JUCE waits for a running callback when the device is deleted.
        if (device != nullptr)
            device->stop();

        device.reset();
    }

    bool open (const juce::String& identifier)
    {
        device = juce::MidiInput::openDevice (identifier, this);
        return device != nullptr;
    }

    juce::MidiDeviceInfo getDeviceInfo() const override { return device->getDeviceInfo(); }
    void start() override { device->start(); }
    void stop() override { device->stop(); }

private:
    void handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage& message) override
    {
        callback.handleIncomingMidiMessage (*this, message);
    }

    MidiInputPortCallback& callback;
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
