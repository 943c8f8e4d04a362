#include "CardFixture.h"
#include "SysexPattern.h"

#include <numeric>

namespace torvesk::test
{

namespace
{
    constexpr unsigned int usbRate = 48000;     // 48 bytes per 1 ms frame
    constexpr unsigned int dinRate = 3125;      // 31,250 baud

    std::vector<std::uint8_t> concatenated (const std::vector<ReceivedEvent>& events)
    {
        std::vector<std::uint8_t> bytes;

        for (auto& event : events)
            bytes.insert (bytes.end(), event.bytes.begin(), event.bytes.end());

        return bytes;
    }
}

TEST_F (CardTest, EventsSentStraightToAnUnsubscribedCardPortFail)
{
    // With no subscription writing to it, the bridge has not opened the card's output.
    CardDevice device ("Interface", usbRate);
    ASSERT_GE (device.plugResult(), 0);
    SeqClient sender ("Sender");
    const int out = sender.createPort ("out", outputCaps);

    snd_seq_event_t event;
    snd_seq_ev_clear (&event);
    snd_seq_ev_set_noteon (&event, 0, 60, 100);
    snd_seq_ev_set_source (&event, (unsigned char) out);
    snd_seq_ev_set_dest (&event, clientOfCard (sender, device.card()), 0);
    snd_seq_ev_set_direct (&event);

    EXPECT_EQ (-ENODEV, snd_seq_event_output_direct (sender.get(), &event));
}

// The bytes a module answers with reach a sequencer subscriber as the kernel's parser cuts them:
// SysEx events of at most 256 bytes, which JUCE joins again.
TEST_F (CardTest, ReplyReachesASubscriberInPiecesOfTheBridgesParser)
{
    CardDevice device ("Interface", usbRate);
    ASSERT_GE (device.plugResult(), 0);

    SeqClient receiver ("Receiver");
    const int in = receiver.createPort ("in", SND_SEQ_PORT_CAP_WRITE);
    const int cardClient = clientOfCard (receiver, device.card());
    ASSERT_EQ (0, snd_seq_connect_from (receiver.get(), in, cardClient, 0));

    const auto reply = makeSysex (600, 2);
    ASSERT_TRUE (device.write (reply));

    const auto events = receiver.receive (3, 10s);
    ASSERT_EQ (3u, events.size());

    std::vector<std::size_t> sizes;

    for (auto& event : events)
    {
        EXPECT_EQ (SND_SEQ_EVENT_SYSEX, event.type);
        EXPECT_EQ (cardClient, event.sourceClient);
        EXPECT_EQ (0, event.sourcePort);
        sizes.push_back (event.bytes.size());
    }

    EXPECT_EQ ((std::vector<std::size_t> { 256, 256, 88 }), sizes);
    EXPECT_EQ (reply, concatenated (events));
}

// Losing the last subscription to the card's port closes the bridge's output, and the kernel
// drains it first: the call returns once the buffer is on the wire.
TEST_F (CardTest, DeletingTheLastWritingPortWaitsUntilTheBufferIsOnTheWire)
{
    CardDevice device ("Interface", dinRate);
    ASSERT_GE (device.plugResult(), 0);

    SeqClient sender ("Sender");
    const int out = sender.createPort ("out", outputCaps);
    ASSERT_EQ (0, snd_seq_connect_to (sender.get(), out, clientOfCard (sender, device.card()), 0));

    const auto message = makeSysex (3000, 3);
    const auto start = CardDevice::Clock::now();
    ASSERT_GE (sendSysexEvent (sender, out, message), 0);
    ASSERT_EQ (0, snd_seq_delete_simple_port (sender.get(), out));
    const auto waited = CardDevice::Clock::now() - start;

    // 3,000 bytes at 3,125 B/s are 0.96 s on the wire; by now nearly all have left the buffer.
    EXPECT_GE (waited, 900ms);
    EXPECT_EQ (message, device.read (message.size(), 10s));
}

} // namespace torvesk::test
