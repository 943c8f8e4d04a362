#include "SequencerFixture.h"

#include <poll.h>

namespace torvesk::test
{

namespace
{
    // A sender's output port connected to the receiver's input port.
    struct ConnectedPair
    {
        SeqClient sender { "Sender" }, receiver { "Receiver" };
        int out = sender.createPort ("out", outputCaps);
        int in = receiver.createPort ("in", inputCaps);
        int connected = snd_seq_connect_to (sender.get(), out, receiver.id(), in);

        pollfd receiverDescriptor() const
        {
            pollfd descriptor {};
            snd_seq_poll_descriptors (receiver.get(), &descriptor, 1, POLLIN);
            return descriptor;
        }
    };
}

TEST_F (SequencerTest, NonBlockingInputSaysAgainWhenNothingWaits)
{
    ConnectedPair pair;
    ASSERT_EQ (0, pair.connected);

    snd_seq_event_t* event = nullptr;
    EXPECT_EQ (-EAGAIN, inputWithin (pair.receiver.get(), &event, 2s));
    ASSERT_TRUE (standIn != nullptr);
    EXPECT_EQ (0, snd_seq_event_input_pending (pair.receiver.get(), 1));

    ASSERT_EQ (0, pair.sender.sendNote (pair.out, 1));
    EXPECT_EQ (0, snd_seq_event_input_pending (pair.receiver.get(), 0)) << "fetch 0 must not read the socket";
    EXPECT_EQ (1, snd_seq_event_input_pending (pair.receiver.get(), 1));
    EXPECT_GE (snd_seq_event_input (pair.receiver.get(), &event), 0);
    ASSERT_NE (event, nullptr);

    // A read that fails leaves no event behind, as alsa-lib's: Wine's MIDI thread tests the
    // pointer after a failed read, and would deliver the last event again.
    EXPECT_EQ (-EAGAIN, snd_seq_event_input (pair.receiver.get(), &event));
    EXPECT_EQ (event, nullptr);
}

TEST_F (SequencerTest, PollDescriptorWakesWhenAnEventArrives)
{
    ConnectedPair pair;
    ASSERT_EQ (0, pair.connected);
    ASSERT_EQ (1, snd_seq_poll_descriptors_count (pair.receiver.get(), POLLIN));

    auto descriptor = pair.receiverDescriptor();
    EXPECT_EQ (0, poll (&descriptor, 1, 0));

    std::thread sender ([&] { std::this_thread::sleep_for (100ms); pair.sender.sendNote (pair.out, 2); });
    const auto start = std::chrono::steady_clock::now();
    const int ready = poll (&descriptor, 1, 5000);
    const auto waited = std::chrono::steady_clock::now() - start;
    sender.join();

    EXPECT_EQ (1, ready);
    EXPECT_TRUE (descriptor.revents & POLLIN);
    EXPECT_LT (waited, 4s);
}

TEST_F (SequencerTest, OneWakeUpOfJucesInputLoopDrainsEverythingSent)
{
    // JUCE's MIDI thread polls once, then reads while snd_seq_event_input_pending (fetch 0)
    // reports more. Events read ahead into the library must be reported there, or they wait
    // for the next arrival.
    ConnectedPair pair;
    ASSERT_EQ (0, pair.connected);

    for (int note = 60; note < 65; ++note)
        ASSERT_EQ (0, pair.sender.sendNote (pair.out, note));

    auto descriptor = pair.receiverDescriptor();
    ASSERT_EQ (1, poll (&descriptor, 1, 5000));

    std::vector<int> notes;

    do
    {
        snd_seq_event_t* event = nullptr;

        if (snd_seq_event_input (pair.receiver.get(), &event) >= 0)
            notes.push_back (event->data.note.note);
    }
    while (snd_seq_event_input_pending (pair.receiver.get(), 0) > 0);

    EXPECT_EQ ((std::vector<int> { 60, 61, 62, 63, 64 }), notes);
}

TEST_F (SequencerTest, BlockingInputWaitsForTheNextEvent)
{
    ConnectedPair pair;
    ASSERT_EQ (0, pair.connected);
    ASSERT_EQ (0, snd_seq_nonblock (pair.receiver.get(), 0));

    std::thread sender ([&] { std::this_thread::sleep_for (200ms); pair.sender.sendNote (pair.out, 70); });
    const auto start = std::chrono::steady_clock::now();
    snd_seq_event_t* event = nullptr;
    const int result = inputWithin (pair.receiver.get(), &event, 5s);
    const auto waited = std::chrono::steady_clock::now() - start;
    sender.join();

    ASSERT_GE (result, 0);
    EXPECT_EQ (70, event->data.note.note);
    EXPECT_GE (waited, 150ms);
}

TEST_F (SequencerTest, VanishedBrokerLeavesFailingCallsAndAQuietDescriptor)
{
    ConnectedPair pair;
    ASSERT_EQ (0, pair.connected);
    auto descriptor = pair.receiverDescriptor();

    standIn.reset();

    snd_seq_event_t earlier {};
    snd_seq_event_t* event = &earlier;
    ASSERT_TRUE (eventually ([&] { return snd_seq_event_input (pair.receiver.get(), &event) == -ENODEV; }));
    EXPECT_EQ (event, nullptr);

    // A descriptor that stayed readable would make JUCE's MIDI thread spin.
    EXPECT_EQ (0, poll (&descriptor, 1, 200));
    EXPECT_LT (pair.sender.sendNote (pair.out, 3), 0);
    EXPECT_LT (pair.receiver.createPort ("late", inputCaps), 0);
}

} // namespace torvesk::test
