#include "JuceInput.h"

#include "JuceInputThreadKeeper.h"

JuceInput::JuceInput (MidiInputPortCallback& callbackToUse, MidiInputPort& sourceToUse)
    : callback (callbackToUse), source (sourceToUse)
{
}

// The device goes first: deleting a JUCE input waits, under JUCE's callback lock, for a delivery
// that is running, and that delivery still uses the gate and the callback.
JuceInput::~JuceInput()
{
    device.reset();
}

bool JuceInput::open (const juce::String& identifier)
{
    device = juce::MidiInput::openDevice (identifier, this);
    return device != nullptr;
}

juce::MidiDeviceInfo JuceInput::getDeviceInfo() const
{
    return device->getDeviceInfo();
}

void JuceInput::start()
{
    gate.open();

    if (deviceStarted)
        return;

    JuceInputThreadKeeper::instance().inputStarting();
    device->start();
    deviceStarted = true;
    JuceInputThreadKeeper::instance().inputStarted();
}

void JuceInput::stop()
{
    gate.closeAndWait();

    if (deviceStarted && JuceInputThreadKeeper::instance().mayStopInput())
    {
        device->stop();
        deviceStarted = false;
    }
}

void JuceInput::close (std::shared_ptr<JuceInput> input)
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

void JuceInput::handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage& message)
{
    // The callback may close the port; this object must outlive the call all the same.
    //
    // JUCE looks whether an input is started before it calls us, so a reply it had begun to
    // deliver can arrive after the last owner let go, while the destructor waits to delete the
    // device. That reply is for a closed port and is dropped. shared_from_this() would throw
    // there, and JUCE 7 takes an exception out of its input thread's loop as the end of the thread
    // (no input of the process would ever receive again); JUCE 8 ends the process.
    const auto keepAlive = weak_from_this().lock();

    if (keepAlive == nullptr)
        return;

    gate.callIfOpen ([&] { callback.handleIncomingMidiMessage (source, message); });
}
