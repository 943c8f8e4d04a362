#include "PublishedModule.h"

#include "PublishedPorts.h"
#include "link/ports/QuietAlsa.h"

PublishedModule::PublishedModule (VirtualModule& module, const juce::String& portName, HostMessageObserver observerToUse)
    : observer (std::move (observerToUse))
{
    // Without a MIDI system the command says so itself, once.
    silenceAlsaErrorPrinting();

    // The module's own side first: its first output port takes the host's messages, and its first
    // input port delivers its answers.
    auto& modulePorts = module.getPorts();
    toModule = modulePorts.openOutput (VirtualMidiPorts::outputIdentifier (0));
    fromModule = modulePorts.openInput (VirtualMidiPorts::inputIdentifier (0), *this);

    if (toModule == nullptr || fromModule == nullptr)
        return;

    output = createPublishedOutput (portName);
    fromModule->start();
    input = createPublishedInput (portName, this);

    if (input != nullptr)
        input->start();
}

PublishedModule::~PublishedModule()
{
    // Deleting JUCE's input waits for a delivery that is running; after it nothing reaches the
    // module any more, and once the module's port is stopped nothing reaches the output.
    input.reset();

    if (fromModule != nullptr)
        fromModule->stop();

    fromModule.reset();
    output.reset();
    toModule.reset();
}

juce::MidiDeviceInfo PublishedModule::getInputInfo() const
{
    return input != nullptr ? input->getDeviceInfo() : juce::MidiDeviceInfo();
}

juce::MidiDeviceInfo PublishedModule::getOutputInfo() const
{
    return output != nullptr ? output->getDeviceInfo() : juce::MidiDeviceInfo();
}

void PublishedModule::handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage& message)
{
    if (observer)
        observer (message);

    toModule->sendMessageNow (message);
}

void PublishedModule::handleIncomingMidiMessage (MidiInputPort&, const juce::MidiMessage& message)
{
    if (output != nullptr)
        output->sendMessageNow (message);
}
