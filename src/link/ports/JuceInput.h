#pragma once

#include "CallbackGate.h"
#include "MidiPorts.h"

#include "compat/JuceChecked.h"

#include <memory>

// One JUCE input and its delivery to our callback. It is kept apart from the port object because
// it may outlive the port: JuceInputThreadKeeper can hold it started after the port has closed, and
// a delivery that closes its own port must finish. JUCE's stop() does not wait for a running
// delivery; the gate does, and it shuts deliveries off while the input stays started.
//
// Held by shared pointers only: a delivery keeps the input alive while it runs.
//
// An exception must never leave a delivery: JUCE 7 takes one as the end of its input thread (no
// input of the process receives again), JUCE 8 runs that thread with nothing to catch it, and the
// process ends.
static_assert (compat::isCheckedJuce (0x070005, 0x080006),
               "JuceInput was read against JUCE 7.0.5 and 8.0.6 only: read this JUCE's "
               "juce_audio_devices/native/juce_Midi_linux.cpp (whether stop() waits for a running "
               "delivery, whether deleting an input does, what an exception out of a delivery does, "
               "whether openDevice subscribes to the port at once, as PortRoutes::whyInputIsNotSubscribed "
               "relies on), "
               "run JuceInputDelivery.* and PortLayerOnTheSequencer.*, then add the version here");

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
