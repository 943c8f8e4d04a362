#include "ComputerMidiPorts.h"

#include "ComputerInputs.h"

juce::Array<juce::MidiDeviceInfo> ComputerMidiPorts::listInputs()
{
    return juce.listInputs();
}

juce::Array<juce::MidiDeviceInfo> ComputerMidiPorts::listOutputs()
{
    return juce.listOutputs();
}

std::unique_ptr<MidiInputPort> ComputerMidiPorts::openInput (const juce::String& identifier, MidiInputPortCallback& callback)
{
    auto port = openComputerInput (juce, identifier, callback);
    juce::String refusal;

    // Still stopped: closing it again reaches neither JUCE's input thread nor the callback.
    if (port != nullptr)
        if (refusal = routes.whyInputIsNotSubscribed (identifier); refusal.isNotEmpty())
            port.reset();

    const std::lock_guard<std::mutex> guard (refusalLock);
    inputRefusals[identifier] = refusal;
    return port;
}

std::unique_ptr<MidiOutputPort> ComputerMidiPorts::openOutput (const juce::String& identifier)
{
    // The route follows from the identifier alone: the search has just listed the port.
    juce::String refusal, note;
    const auto route = routes.routeOf ({ {}, identifier }, true);
    auto port = route.kind == PortRoute::Kind::rawMidi ? routes.openRawOutput (identifier, route, refusal, note)
                                                        : juce.openOutput (identifier);

    const std::lock_guard<std::mutex> guard (refusalLock);
    refusals[identifier] = port == nullptr ? refusal : juce::String();
    notes[identifier] = port != nullptr ? note : juce::String();
    return port;
}

juce::String ComputerMidiPorts::whyOutputCannotOpen (const juce::String& identifier)
{
    const std::lock_guard<std::mutex> guard (refusalLock);
    const auto found = refusals.find (identifier);
    return found != refusals.end() ? found->second : juce::String();
}

juce::String ComputerMidiPorts::whatOutputGoesThrough (const juce::String& identifier)
{
    const std::lock_guard<std::mutex> guard (refusalLock);
    const auto found = notes.find (identifier);
    return found != notes.end() ? found->second : juce::String();
}

juce::String ComputerMidiPorts::whyInputCannotOpen (const juce::String& identifier)
{
    const std::lock_guard<std::mutex> guard (refusalLock);
    const auto found = inputRefusals.find (identifier);
    return found != inputRefusals.end() ? found->second : juce::String();
}

PortRoute ComputerMidiPorts::routeOf (const juce::MidiDeviceInfo& port, bool isOutput)
{
    return routes.routeOf (port, isOutput);
}
