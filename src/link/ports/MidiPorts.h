#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <memory>

#include "Moment.h"
#include "PortRoute.h"

// The MIDI port layer: everything the link needs from the computer's MIDI ports, and nothing
// more. The product uses ComputerMidiPorts (JUCE's ports, with a card's output written through
// its raw MIDI device); the software module offers its own ports through the same interface, so
// that the link can be tested and demonstrated without hardware. The link never calls an
// output's sendMessageNow itself: each open output gets a MidiSender, whose thread does.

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

    // Sends the message on the calling thread and returns once it has left the host, which takes
    // as long as the device needs: a 4,689-byte chunk takes 1.5 s on a DIN cable. So only a
    // sender thread (MidiSender) calls it, never the message thread or a MIDI input callback.
    virtual void sendMessageNow (const juce::MidiMessage& message) = 0;

    // From another thread, while sendMessageNow may run: ends that send as soon as the device
    // allows (the message may leave cut short) and makes every later one return at once. A port
    // whose sends are short, or cannot be cut, does nothing.
    virtual void abandonSending() {}

    // From the sender, on another thread, when the next message is queued while sendMessageNow
    // runs: a send whose bytes are all with the device and that only waits for them to leave may
    // return now; the next message follows them through the device in order. (The module answers
    // only what it has wholly received, so an answer that arrived means they have left.)
    virtual void anotherMessageWaits() {}

    // From any thread: the moment just before this port last handed a whole message to the far
    // end in one step, as the software module's ports do; no answer to that message can have come
    // earlier. A port that cannot tell (its send returns once the message has left, or the far end
    // takes it bit by bit) keeps the moment before all others, and the return of sendMessageNow is
    // when its message left.
    virtual Moment lastHandOver() const { return {}; }

    // Whether lastHandOver tells: a message under way that it shows no hand-over for has not
    // reached the far end yet.
    virtual bool tellsItsHandOvers() const { return false; }

    // Stops the thread that sends timed messages; nothing is sent from it afterwards.
    virtual void stopBackgroundThread() = 0;
};

class MidiPorts
{
public:
    virtual ~MidiPorts() = default;

    // The ports in the system's order.
    virtual juce::Array<juce::MidiDeviceInfo> listInputs() = 0;
    virtual juce::Array<juce::MidiDeviceInfo> listOutputs() = 0;

    // Opens the input with this identifier, stopped; nullptr when it cannot be opened, as when
    // the port went away since it was listed. (A position in the list would name another port
    // then: the ports after it move up.) The callback must outlive the port.
    virtual std::unique_ptr<MidiInputPort> openInput (const juce::String& identifier, MidiInputPortCallback& callback) = 0;

    // Opens the output with this identifier; nullptr when it cannot be opened.
    virtual std::unique_ptr<MidiOutputPort> openOutput (const juce::String& identifier) = 0;

    // After openOutput gave nullptr: why, in words for the user, when the reason is one the user
    // can act on (another program holds the device); empty otherwise.
    virtual juce::String whyOutputCannotOpen (const juce::String& identifier) { juce::ignoreUnused (identifier); return {}; }

    // After openOutput gave a port: what the user must hear about the road its messages take, when
    // it is not the port's own (another program's connection holds the device, and the port
    // writes through it); empty otherwise.
    virtual juce::String whatOutputGoesThrough (const juce::String& identifier) { juce::ignoreUnused (identifier); return {}; }

    // After openInput gave nullptr: why, in words for the user, when the reason is one the user
    // can act on (another program reads the device, so that nothing from it can reach us); empty
    // otherwise.
    virtual juce::String whyInputCannotOpen (const juce::String& identifier) { juce::ignoreUnused (identifier); return {}; }

    // The road messages to (isOutput) or from this port take: a card's raw MIDI device or a
    // sequencer port; unknown where the layer has no such roads.
    virtual PortRoute routeOf (const juce::MidiDeviceInfo& port, bool isOutput) { juce::ignoreUnused (port, isOutput); return {}; }
};
