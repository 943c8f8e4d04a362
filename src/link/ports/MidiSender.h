#pragma once

#include "MidiPorts.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

// An open output with a thread of its own that sends what is queued, in order, one message after
// the other. Sending takes as long as the cable needs (a 4,689-byte chunk takes 1.5 s on a DIN
// cable, 98 ms on a USB interface), so nobody else waits for it: the message thread stays free
// for the window, and nothing is sent from inside a MIDI input callback (WinMM forbids
// multimedia calls in its MidiInProc, and JUCE calls our callbacks from there).
class MidiSender final
{
public:
    explicit MidiSender (std::unique_ptr<MidiOutputPort> port);

    // Stops first.
    ~MidiSender();

    juce::MidiDeviceInfo getDeviceInfo() const { return port->getDeviceInfo(); }

    // Queues a copy of the message and returns at once; from any thread.
    void queue (const juce::MidiMessage& message);

    // A message is queued or on its way: something has not left the host yet. The reply watch
    // counts only from when this turns false.
    bool isSending() const;

    // Where a reply that arrived at this moment stands against the message queued last. The
    // module answers only what it has received: a reply from before the message began to leave
    // (or, where the port tells, before it was handed over) is a second answer to a message
    // before it. One that came while the message was leaving, as the host sees it, may be either:
    // its send returns only a little after the module could have it, and a thread held up there
    // sees it return later still. One that came after the message had left answers it.
    enum class ReplyTiming
    {
        beforeItBegan,
        whileItWasLeaving,
        afterItLeft
    };

    ReplyTiming timingOf (Moment arrived) const;

    // Drops what is still queued, cuts the send under way short as far as the port can, and ends
    // the thread; with abandonPort also the port's own background thread (the module stopped
    // responding). Returns once the thread has ended; later messages are dropped. Never call it
    // from the sender's own thread (nothing does: the thread only runs the port).
    void stop (bool abandonPort = false);

private:
    void run();

    std::unique_ptr<MidiOutputPort> port;

    mutable std::mutex lock;
    std::condition_variable wake;
    std::deque<juce::MidiMessage> queued;
    bool sending = false;
    bool stopping = false;

    // When the message under way (or the last one sent) began, when the last one sent had left
    // the host, and whether its port told when it handed it over whole.
    Moment sendBegan;
    Moment lastLeft;
    bool lastWasHandedOver = false;

    std::thread thread;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiSender)
};
