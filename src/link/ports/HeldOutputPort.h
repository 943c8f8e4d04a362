#pragma once

#include "MidiPorts.h"

#include <atomic>
#include <condition_variable>
#include <mutex>

typedef struct _snd_seq snd_seq_t;

// A card's output that the sequencer's bridge holds for another client's connection (a sound
// server, a DAW, aconnect): the raw MIDI device cannot be opened, so the message goes through the
// bridge, as sequencer events from a client of our own sent straight to the card's port. The
// bridge copies each event into the card's buffer and drops what does not fit, telling nobody; so
// each piece is no longer than the room the kernel shows free in that buffer just before it goes
// (/proc/asound/cardC/midiD), and while there is too little room the send waits.
//
// Another client's events on the same port share the buffer and can land between two pieces:
// the module then drops the broken chunk and stays silent, which the reply watch reports.
//
// A send returns once the buffer is empty again, i.e. the message has left the host, as the raw
// port's does; abandonSending ends a wait at once.
class HeldOutputPort final : public MidiOutputPort
{
public:
    struct Place
    {
        int card = -1, device = -1, subdevice = -1;
        int client = -1, port = -1;     // the card's sequencer port
    };

    // Opens a sequencer client and a port of its own; nullptr when the sequencer cannot be opened
    // or the room cannot be read now.
    static std::unique_ptr<HeldOutputPort> open (const juce::MidiDeviceInfo& info, const Place& place);

    ~HeldOutputPort() override;

    juce::MidiDeviceInfo getDeviceInfo() const override { return info; }
    void sendMessageNow (const juce::MidiMessage& message) override;
    void abandonSending() override;
    void anotherMessageWaits() override;
    void stopBackgroundThread() override {}

private:
    HeldOutputPort (snd_seq_t* sequencer, int ownPort, juce::MidiDeviceInfo info, const Place& place);

    // The room free in the card's buffer now, and its size; room -1 when it cannot be read.
    struct Room
    {
        long free = -1;
        long size = -1;
    };

    Room readRoom() const;

    // Sends these bytes as one SysEx-carrying event; false when the sequencer refused it.
    bool sendPiece (const juce::uint8* bytes, std::size_t count);

    // Sleeps for about this long unless abandoned (or the next message waits); false then.
    bool pause (double milliseconds, bool untilNextMessage);

    snd_seq_t* const sequencer;
    const int ownPort;
    const juce::MidiDeviceInfo info;
    const Place place;

    // Set once the card went away or the sequencer refused: later sends return at once, and the
    // reply watch tells the user.
    bool broken = false;

    std::atomic<bool> abandoned { false };
    std::atomic<bool> nextMessageWaits { false };
    std::mutex pauseLock;
    std::condition_variable pauseEnd;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HeldOutputPort)
};
