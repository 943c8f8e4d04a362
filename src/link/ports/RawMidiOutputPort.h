#pragma once

#include "MidiPorts.h"

#include <atomic>
#include <condition_variable>
#include <mutex>

typedef struct _snd_rawmidi snd_rawmidi_t;

// A MIDI interface's output written through its raw MIDI device (ALSA's snd_rawmidi_*), as amidi
// writes it. The device paces the bytes: its buffer (grown from the default 4,096 bytes to hold a
// whole message) drains down the cable at the interface's rate, and a write waits for room. The sequencer's bridge to the same card
// would copy a message into that buffer and drop whatever does not fit, telling nobody.
//
// A send returns once the whole message has left the buffer, i.e. the host: the reply watch counts
// from then, and a reply that came before then answers an earlier message (the module answers
// only what it has wholly received). Every wait is on this object's condition, so abandonSending
// ends it at once.
class RawMidiOutputPort final : public MidiOutputPort
{
public:
    // Opens the device ("hw:C,D,S") for output only and without waiting; nullptr, with the reason
    // for the user, when it cannot be opened (another program holds it, for example).
    // openError is the negative errno of a failed open (-EBUSY: held).
    static std::unique_ptr<RawMidiOutputPort> open (const juce::MidiDeviceInfo& info, const juce::String& device,
                                                    juce::String& refusal, int& openError);

    // The reason for the user when the device is held by another opener: who holds it, when the
    // kernel says (held.ownerPid), and what to do.
    static juce::String describeHeldDevice (const juce::MidiDeviceInfo& info, const juce::String& device, int ownerPid);

    // Drops what has not left yet, so that closing does not wait for the cable.
    ~RawMidiOutputPort() override;

    juce::MidiDeviceInfo getDeviceInfo() const override { return info; }
    void sendMessageNow (const juce::MidiMessage& message) override;
    void abandonSending() override;
    void anotherMessageWaits() override;
    void stopBackgroundThread() override {}

private:
    RawMidiOutputPort (snd_rawmidi_t* handle, juce::MidiDeviceInfo info, std::size_t bufferSize);

    // Waits until the device's buffer has at least this much room; false when abandoned, when the
    // device went away, or (with untilNextMessage) when the next message waits.
    bool waitForRoom (std::size_t wanted, bool untilNextMessage = false);

    // Sleeps for about this long unless abandoned (or the next message waits); false then.
    bool pause (double milliseconds, bool untilNextMessage);

    snd_rawmidi_t* const handle;
    const juce::MidiDeviceInfo info;
    const std::size_t bufferSize;

    // How fast the buffer drained the last time it was watched; guides how long to wait for room
    // without asking the device over and over.
    double drainBytesPerMs = 0.0;

    // Set once the device failed (unplugged): later sends return at once.
    bool broken = false;

    std::atomic<bool> abandoned { false };
    std::atomic<bool> nextMessageWaits { false };
    std::mutex pauseLock;
    std::condition_variable pauseEnd;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RawMidiOutputPort)
};
