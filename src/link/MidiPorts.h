#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <memory>

// The MIDI port layer: everything the link needs from the computer's MIDI ports, and nothing
// more. The product uses JuceMidiPorts; the software module offers its own ports through the same
// interface, so that the link can be tested and demonstrated without hardware.

class MidiInputPort;

// Receives the complete messages of an open input port. Partial SysEx deliveries never arrive
// here: the link only works with whole messages.
class MidiInputPortCallback
{
public:
    virtual ~MidiInputPortCallback() = default;

    // Called on the port's MIDI thread, never on the message thread. source is the port that
    // received the message, so one callback can serve several open ports.
    virtual void handleIncomingMidiMessage (MidiInputPort& source, const juce::MidiMessage& message) = 0;
};

class MidiInputPort
{
public:
    // Deleting a port stops it first.
    virtual ~MidiInputPort() = default;

    virtual juce::MidiDeviceInfo getDeviceInfo() const = 0;

    // Messages reach the callback only between start and stop.
    virtual void start() = 0;

    // Returns once no callback of this port runs any more, as a real driver does; called from the
    // port's own callback it returns at once. So never call it while holding a lock that the
    // callback may wait for: take the port out under the lock and stop it outside.
    virtual void stop() = 0;
};

class MidiOutputPort
{
public:
    virtual ~MidiOutputPort() = default;

    virtual juce::MidiDeviceInfo getDeviceInfo() const = 0;

    // Sends the message at once, on the calling thread.
    virtual void sendMessageNow (const juce::MidiMessage& message) = 0;

    // Stops the thread that sends timed messages; nothing is sent from it afterwards.
    virtual void stopBackgroundThread() = 0;
};

class MidiPorts
{
public:
    virtual ~MidiPorts() = default;

    // The ports in the system's order; an input's index is its number in this list.
    virtual juce::Array<juce::MidiDeviceInfo> listInputs() = 0;
    virtual juce::Array<juce::MidiDeviceInfo> listOutputs() = 0;

    // Opens the index-th listed input, stopped; nullptr when it cannot be opened. The callback
    // must outlive the port.
    virtual std::unique_ptr<MidiInputPort> openInput (int index, MidiInputPortCallback& callback) = 0;

    // Opens the output with this identifier; nullptr when it cannot be opened.
    virtual std::unique_ptr<MidiOutputPort> openOutput (const juce::String& identifier) = 0;
};
