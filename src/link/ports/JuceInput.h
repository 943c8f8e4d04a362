#pragma once

#include "CallbackGate.h"
#include "MidiPorts.h"

#include <memory>

// One JUCE input and its delivery to our callback. It is kept apart from the port object because
// it may outlive the port: JuceInputThreadKeeper can hold it started after the port has closed, and
// a delivery that closes its own port must finish. JUCE's stop() does not wait for a running
// delivery; the gate does, and it shuts deliveries off while the input stays started.
//
// Held by shared pointers only: a delivery keeps the input alive while it runs.
class JuceInput final : public std::enable_shared_from_this<JuceInput>,
                        public juce::MidiInputCallback
{
public:
    JuceInput (MidiInputPortCallback& callbackToUse, MidiInputPort& sourceToUse);
    ~JuceInput() override;

    bool open (const juce::String& identifier);

    juce::MidiDeviceInfo getDeviceInfo() const;

    void start();
    void stop();

    // Shuts deliveries off for good and hands a started input to the keeper; otherwise the input
    // goes with the last reference.
    static void close (std::shared_ptr<JuceInput> input);

    // From JUCE's MIDI input thread.
    void handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage& message) override;

private:
    MidiInputPortCallback& callback;
    MidiInputPort& source;
    CallbackGate gate;
    std::unique_ptr<juce::MidiInput> device;
    bool deviceStarted = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (JuceInput)
};
