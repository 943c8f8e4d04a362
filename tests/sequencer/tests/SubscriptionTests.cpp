#include "SequencerFixture.h"

namespace torvesk::test
{

namespace
{
    struct ConnectCase
    {
        const char* name;
        bool fromOtherPort;             // snd_seq_connect_from; otherwise snd_seq_connect_to
        unsigned int otherPortCaps;
        int expected;
    };
}

class ConnectPermission : public SequencerTest,
                          public ::testing::WithParamInterface<ConnectCase>
{
};

// A client may connect its own port however it likes; the other client's port has to allow it.
TEST_P (ConnectPermission, FollowsTheOtherPortsCapabilities)
{
    const auto& param = GetParam();
    SeqClient mine ("Mine"), other ("Other");
    const int myPort = mine.createPort ("mine", param.fromOtherPort ? SND_SEQ_PORT_CAP_WRITE : SND_SEQ_PORT_CAP_READ);
    const int otherPort = other.createPort ("other", param.otherPortCaps);

    const int result = param.fromOtherPort ? snd_seq_connect_from (mine.get(), myPort, other.id(), otherPort)
                                           : snd_seq_connect_to (mine.get(), myPort, other.id(), otherPort);
    EXPECT_EQ (param.expected, result);
}

INSTANTIATE_TEST_SUITE_P (Rules, ConnectPermission,
    ::testing::Values (ConnectCase { "FromSubscribableSource", true, outputCaps, 0 },
                       ConnectCase { "FromSourceWithoutSubsRead", true, SND_SEQ_PORT_CAP_READ, -EPERM },
                       ConnectCase { "FromWriteOnlyPort", true, inputCaps, -EPERM },
                       ConnectCase { "ToSubscribableDestination", false, inputCaps, 0 },
                       ConnectCase { "ToDestinationWithoutSubsWrite", false, SND_SEQ_PORT_CAP_WRITE, -EPERM },
                       ConnectCase { "ToReadOnlyPort", false, outputCaps, -EPERM }),
    [] (const auto& testCase) { return std::string (testCase.param.name); });

TEST_F (SequencerTest, ConnectingTwiceOrToAMissingPortFails)
{
    SeqClient mine ("Mine"), other ("Other");
    const int in = mine.createPort ("in", SND_SEQ_PORT_CAP_WRITE);
    const int out = other.createPort ("out", outputCaps);

    EXPECT_EQ (0, snd_seq_connect_from (mine.get(), in, other.id(), out));
    EXPECT_EQ (-EBUSY, snd_seq_connect_from (mine.get(), in, other.id(), out));
    EXPECT_EQ (-EINVAL, snd_seq_connect_from (mine.get(), in, other.id(), out + 1));
    EXPECT_EQ (-EINVAL, snd_seq_connect_from (mine.get(), in + 1, other.id(), out));
}

TEST_F (SequencerTest, EventsReachSubscribersOfTheirSourcePortOnly)
{
    SeqClient sender ("Sender"), subscriber ("Subscriber"), bystander ("Bystander");
    const int out = sender.createPort ("out", outputCaps);
    const int otherOut = sender.createPort ("other out", outputCaps);
    const int in = subscriber.createPort ("in", inputCaps);
    const int bystanderIn = bystander.createPort ("in", inputCaps);

    ASSERT_EQ (0, snd_seq_connect_from (subscriber.get(), in, sender.id(), out));
    ASSERT_EQ (0, snd_seq_connect_from (bystander.get(), bystanderIn, sender.id(), otherOut));

    ASSERT_EQ (0, sender.sendNote (out, 60));

    const auto received = subscriber.receive (1, 5s);
    ASSERT_EQ (1u, received.size());
    EXPECT_EQ (SND_SEQ_EVENT_NOTEON, received[0].type);
    EXPECT_EQ ((std::vector<std::uint8_t> { 60, 100 }), received[0].bytes);
    EXPECT_EQ (sender.id(), received[0].sourceClient);
    EXPECT_EQ (out, received[0].sourcePort);
    EXPECT_EQ (subscriber.id(), received[0].destClient);
    EXPECT_EQ (in, received[0].destPort);

    EXPECT_TRUE (bystander.receive (1, 300ms).empty());

    // A deleted port takes its subscriptions along.
    ASSERT_EQ (0, snd_seq_delete_simple_port (subscriber.get(), in));
    EXPECT_EQ (0, sender.sendNote (out, 61));
    EXPECT_TRUE (subscriber.receive (1, 300ms).empty());
}

TEST_F (SequencerTest, DirectEventReachesItsDestinationStampedWithItsSender)
{
    SeqClient sender ("Sender"), receiver ("Receiver");
    const int out = sender.createPort ("out", outputCaps);
    const int in = receiver.createPort ("in", inputCaps);

    snd_seq_event_t event;
    snd_seq_ev_clear (&event);
    snd_seq_ev_set_noteon (&event, 0, 64, 90);
    snd_seq_ev_set_source (&event, (unsigned char) out);
    event.source.client = 99;
    snd_seq_ev_set_dest (&event, receiver.id(), in);
    snd_seq_ev_set_direct (&event);

    EXPECT_GT (snd_seq_event_output_direct (sender.get(), &event), 0);

    const auto received = receiver.receive (1, 5s);
    ASSERT_EQ (1u, received.size());
    EXPECT_EQ (sender.id(), received[0].sourceClient);
    EXPECT_EQ (in, received[0].destPort);
    EXPECT_EQ ((std::vector<std::uint8_t> { 64, 90 }), received[0].bytes);

    snd_seq_ev_set_dest (&event, receiver.id(), in + 1);
    EXPECT_LT (snd_seq_event_output_direct (sender.get(), &event), 0);
}

} // namespace torvesk::test
