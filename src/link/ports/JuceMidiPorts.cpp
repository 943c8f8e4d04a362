#include "JuceMidiPorts.h"

#include "CallbackGate.h"
#include "JuceInputThreadKeeper.h"
#include "QuietAlsa.h"

namespace
{
// One JUCE input and its delivery to our callback. It is kept apart from the port object because
// it may outlive the port: JuceInputThreadKeeper can hold it started after the port has closed, and
// a delivery that closes its own port must finish. JUCE's stop() does not wait for a running
// delivery; the gate does, and it shuts deliveries off while the input stays started.
class JuceInput final : public std::enable_shared_from_this<JuceInput>,
                        private juce::MidiInputCallback
{
public:
    JuceInput (MidiInputPortCallback& callbackToUse, MidiInputPort& sourceToUse)
        : callback (callbackToUse), source (sourceToUse)
    {
    }

    bool open (const juce::String& identifier)
    {
        device = juce::MidiInput::openDevice (identifier, this);
        return device != nullptr;
    }

    juce::MidiDeviceInfo getDeviceInfo() const { return device->getDeviceInfo(); }

    void start()
    {
        gate.open();

        if (deviceStarted)
            return;

        JuceInputThreadKeeper::instance().inputStarting();
        device->start();
        deviceStarted = true;
        JuceInputThreadKeeper::instance().inputStarted();
    }

    void stop()
    {
        gate.closeAndWait();

        if (deviceStarted && JuceInputThreadKeeper::instance().mayStopInput())
        {
            device->stop();
            deviceStarted = false;
        }
    }

    // Shuts deliveries off for good and hands a started input to the keeper; otherwise the input
    // goes with the last reference.
    static void close (std::shared_ptr<JuceInput> input)
    {
        if (input == nullptr)
            return;

        input->gate.closeAndWait();

        if (input->device != nullptr && input->deviceStarted)
        {
            auto& device = *input->device;
            JuceInputThreadKeeper::instance().closeStartedInput (std::move (input), device);
        }
    }

private:
    void handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage& message) override
    {
        // The callback may close the port; this object must outlive the call all the same.
        const auto keepAlive = shared_from_this();
        gate.callIfOpen ([&] { callback.handleIncomingMidiMessage (source, message); });
    }

    MidiInputPortCallback& callback;
    MidiInputPort& source;
    CallbackGate gate;
    std::unique_ptr<juce::MidiInput> device;
    bool deviceStarted = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (JuceInput)
};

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
