#pragma once

#include "MidiPorts.h"

#include <mutex>

// Another port layer's ports, with every message sent on any of their outputs written to a
// stream as it goes out, one after the other: a .syx file of everything the host sent.
class TracingMidiPorts final : public MidiPorts
{
public:
    TracingMidiPorts (MidiPorts& inner, std::unique_ptr<juce::OutputStream> trace);

    juce::Array<juce::MidiDeviceInfo> listInputs() override;
    juce::Array<juce::MidiDeviceInfo> listOutputs() override;
    std::unique_ptr<MidiInputPort> openInput (const juce::String& identifier, MidiInputPortCallback& callback) override;
    std::unique_ptr<MidiOutputPort> openOutput (const juce::String& identifier) override;
    juce::String whyOutputCannotOpen (const juce::String& identifier) override;
    juce::String whatOutputGoesThrough (const juce::String& identifier) override;
    juce::String whyInputCannotOpen (const juce::String& identifier) override;
    PortRoute routeOf (const juce::MidiDeviceInfo& port, bool isOutput) override;

    // Flushes the trace; false when anything could not be written.
    bool finish();

    int getMessageCount() const;

    struct Trace;

private:
    MidiPorts& inner;
    std::shared_ptr<Trace> trace;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TracingMidiPorts)
};
