#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <memory>
#include <mutex>

// JUCE's Linux MIDI code runs every input of the process on one thread ("JUCE MIDI Input"). It
// starts that thread when the number of started inputs goes from 0 to 1, and tells it to end when
// the number returns to 0. Told to end, the thread lingers in its poll for up to 100 ms; an input
// started in that time finds the thread still there and starts none, and then the thread ends: no
// input of the process delivers anything again. This happens whenever JUCE's sequencer client
// outlives the stop because another port keeps it open, as in the search's double opening of an
// input once an output is open, or when the module's input is closed from its own delivery.
//
// So, while any JuceMidiPorts exists, the number never returns to 0: the last started input is not
// stopped but kept started, its deliveries shut off by its owner, and is stopped and deleted only
// once another input has started, or when the last JuceMidiPorts goes. When it does go to 0, the
// next start waits for the thread to end first: a port layer made right after the last one went
// would otherwise never receive.
class JuceInputThreadKeeper final
{
public:
    static JuceInputThreadKeeper& instance();

    // Counts the JuceMidiPorts objects; with the last one gone, a kept input is let go.
    void portLayerCreated();
    void portLayerDestroyed();

    // Called before an input is started. With no input started, JUCE has told its thread to end
    // (the last port layer went, its kept input with it); a start while the thread lingers would
    // be lost, so this waits until the thread has ended.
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
