#pragma once

#include "MidiPorts.h"
#include "SendLimit.h"

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

// An open output with a thread of its own that sends what is queued, in order, one message after
// the other. Sending takes as long as the cable needs (a 4,689-byte chunk takes 1.5 s on a DIN
// cable, 98 ms on a USB interface), so nobody else waits for it: the message thread stays free
// for the window, and nothing is sent from inside a MIDI input callback (WinMM forbids
// multimedia calls in its MidiInProc, and JUCE calls our callbacks from there).
class MidiSender final
{
public:
    explicit MidiSender (std::unique_ptr<MidiOutputPort> port, SendLimit limit = {});

    // Stops first.
    ~MidiSender();

    juce::MidiDeviceInfo getDeviceInfo() const;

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

    // The message under way when it has been leaving for longer than the limit allows its bytes:
    // the device took no more. Empty while every send is within its time.
    struct OverdueSend
    {
        int bytes = 0;
        std::chrono::milliseconds limit {};
    };

    std::optional<OverdueSend> findOverdueSend() const;

    // Drops what is still queued, cuts the send under way short as far as the port can, and ends
    // the thread; with abandonPort also the port's own background thread (the module stopped
    // responding). Later messages are dropped. Returns once the thread has ended, or, where the
    // port cannot cut its send short and the send does not return (a device that takes no more
    // bytes behind a driver whose send waits for it), soon after without it: that thread keeps
    // the port and lets it go if its send ever returns. Never call it from the sender's own
    // thread (nothing does: the thread only runs the port).
    void stop (bool abandonPort = false);

    // How long stop waits for a send that was asked to end before it leaves it behind.
    static constexpr std::chrono::milliseconds abandonedSendWait { 250 };

private:
    // What the sender's thread works on: shared, so that a thread whose send never returns can
    // be left behind with everything it still touches.
    struct Shared;

    static void run (const std::shared_ptr<Shared>& shared);

    std::shared_ptr<Shared> shared;
    std::thread thread;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiSender)
};
