#include "JuceMidiPorts.h"

#include "JuceInput.h"
#include "JuceInputThreadKeeper.h"
#include "QuietAlsa.h"

namespace
{
// Partial SysEx deliveries stay with juce::MidiInputCallback's default, which ignores them.
class JuceMidiInputPort final : public MidiInputPort
{
public:
    explicit JuceMidiInputPort (MidiInputPortCallback& callback)
        : input (std::make_shared<JuceInput> (callback, *this))
    {
    }

    ~JuceMidiInputPort() override { JuceInput::close (std::move (input)); }

    bool open (const juce::String& identifier) { return input->open (identifier); }

    juce::MidiDeviceInfo getDeviceInfo() const override { return input->getDeviceInfo(); }
    void start() override { input->start(); }
    void stop() override { input->stop(); }

private:
    std::shared_ptr<JuceInput> input;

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
    JuceInputThreadKeeper::instance().portLayerCreated();
}

JuceMidiPorts::~JuceMidiPorts()
{
    JuceInputThreadKeeper::instance().portLayerDestroyed();
}

juce::Array<juce::MidiDeviceInfo> JuceMidiPorts::listInputs()
{
    return juce::MidiInput::getAvailableDevices();
}

juce::Array<juce::MidiDeviceInfo> JuceMidiPorts::listOutputs()
{
    return juce::MidiOutput::getAvailableDevices();
}

std::unique_ptr<MidiInputPort> JuceMidiPorts::openInput (const juce::String& identifier, MidiInputPortCallback& callback)
{
    auto port = std::make_unique<JuceMidiInputPort> (callback);

    // JUCE lists the ports again and opens only the one with this identifier.
    if (! port->open (identifier))
        return {};

    return port;
}

std::unique_ptr<MidiOutputPort> JuceMidiPorts::openOutput (const juce::String& identifier)
{
    if (auto device = juce::MidiOutput::openDevice (identifier))
        return std::make_unique<JuceMidiOutputPort> (std::move (device));

    return {};
}
