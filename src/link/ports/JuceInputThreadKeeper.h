#pragma once

#include "compat/JuceChecked.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <memory>
#include <mutex>

// JUCE's Linux MIDI code runs every input of the process on one thread ("JUCE MIDI Input").
//
// JUCE 7 starts that thread when the number of started inputs goes from 0 to 1, and tells it to
// end when the number returns to 0 (juce_linux_Midi.cpp, AlsaClient::registerCallback and
// unregisterCallback). Told to end, the thread lingers in its poll for up to 100 ms; an input
// started in that time finds the thread still there and starts none, and then the thread ends: no
// input of the process delivers anything again. This happens whenever JUCE's sequencer client
// outlives the stop because another port keeps it open, as in the search's double opening of an
// input once an output is open, or when the module's input is closed from its own delivery.
//
// So, while any JuceMidiPorts exists, the number never returns to 0: the last started input is not
// stopped but kept started, its deliveries shut off by its owner, and is stopped and deleted only
// once another input has started, or when the last JuceMidiPorts goes. When it does go to 0, the
// next start on JUCE 7 waits for the thread to end first: a port layer made right after the last
// one went would otherwise never receive.
//
// JUCE 8 runs the thread for as long as its sequencer client lives, from the first port to the last
// (juce_Midi_linux.cpp, AlsaClient's SequencerThread), so no start is lost there and the wait would
// only run out (2 s at each first start). The kept input stays on JUCE 8 too, for the other half
// of its job: the last JUCE port of the process ends JUCE 8's client, which joins that thread, so
// it must never go on that thread itself (a thread cannot join itself: std::system_error, and the
// process ends); a kept input goes on the thread that starts the next input or deletes the last
// port layer.
static_assert (compat::isCheckedJuce (0x070005, 0x080006),
               "JuceInputThreadKeeper was read against JUCE 7.0.5 and 8.0.6 only: read this JUCE's "
               "juce_audio_devices/native/juce_Midi_linux.cpp (when its input thread starts and ends, "
               "and on which thread its sequencer client goes), run PortLayerOnTheSequencer.* and "
               "PortLayerAloneOnTheSequencer.*, then "
               "add the version here and in JuceInputThreadKeeper::juceLosesStartsWhileItsThreadEnds");

class JuceInputThreadKeeper final
{
public:
    // Whether JUCE ends its input thread with the last started input, losing a start made while the
    // thread lingers (JUCE 7), rather than running it with its sequencer client (JUCE 8).
    static constexpr bool juceLosesStartsWhileItsThreadEnds = compat::juceIsOlderThan (0x080000);

    static JuceInputThreadKeeper& instance();

    // Counts the JuceMidiPorts objects; with the last one gone, a kept input is let go.
    void portLayerCreated();
    void portLayerDestroyed();

    // Called before an input is started. With no input started, JUCE 7 has told its thread to end
    // (the last port layer went, its kept input with it); a start while the thread lingers would
    // be lost, so this waits until the thread has ended. On JUCE 8 it returns at once.
    void inputStarting();

    // Called after an input was started: a kept input can go now.
    void inputStarted();

    // Whether a started input may really be stopped now; when false the caller leaves it started.
    bool mayStopInput();

    // Takes a started input whose port is closing: stops and deletes it when another input is
    // started, keeps it otherwise. Its callback must stay valid as long as the input lives, and must
    // deliver nothing any more.
    void closeStartedInput (std::shared_ptr<void> owner, juce::MidiInput& input);

private:
    JuceInputThreadKeeper() = default;

    // Stops and deletes what was kept, outside the lock: deleting a JUCE input waits for its
    // running delivery.
    static void release (std::shared_ptr<void> owner, juce::MidiInput* input);

    std::mutex lock;
    int portLayers = 0;
    int startedInputs = 0;
    std::shared_ptr<void> keptOwner;
    juce::MidiInput* keptInput = nullptr;
};
