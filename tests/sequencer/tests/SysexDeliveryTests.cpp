#include "PeerProcess.h"
#include "SequencerFixture.h"
#include "SysexPattern.h"

#include <sstream>

namespace torvesk::test
{

namespace
{
    struct SysexCase
    {
        const char* name;
        std::size_t size;       // the whole message, F0 and F7 included
        int count;
    };

    void PrintTo (const SysexCase& sysexCase, std::ostream* out)
    {
        *out << sysexCase.name;
    }

    std::string describe (const std::vector<std::uint8_t>& bytes)
    {
        std::ostringstream text;
        text << bytes.size() << " bytes";

        if (! bytes.empty())
            text << ", first " << (int) bytes.front() << ", last " << (int) bytes.back();

        return text.str();
    }
}

class SysexDelivery : public SequencerTest,
                      public ::testing::WithParamInterface<SysexCase>
{
};

// The receiver opens the sender's port as JUCE's MidiInput::openDevice does: a port of its own
// without subscription rights, connected from the sender's port.
TEST_P (SysexDelivery, ArrivesWholeAndInOrderAtASubscriber)
{
    SeqClient sender ("Sender"), receiver ("Receiver");
    const int out = sender.createPort ("out", outputCaps);
    const int in = receiver.createPort ("in", SND_SEQ_PORT_CAP_WRITE);
    ASSERT_EQ (0, snd_seq_connect_from (receiver.get(), in, sender.id(), out));

    std::vector<std::vector<std::uint8_t>> sent;

    for (int i = 0; i < GetParam().count; ++i)
    {
        sent.push_back (makeSysex (GetParam().size, (unsigned int) i));
        ASSERT_EQ (0, sender.sendMidi (out, sent.back())) << "message " << i;
    }

    const auto received = receiver.receive (sent.size(), 30s);
    ASSERT_EQ (sent.size(), received.size());

    for (std::size_t i = 0; i < sent.size(); ++i)
    {
        EXPECT_EQ (SND_SEQ_EVENT_SYSEX, received[i].type);
        EXPECT_EQ (sender.id(), received[i].sourceClient);
        EXPECT_EQ (out, received[i].sourcePort);
        EXPECT_EQ (receiver.id(), received[i].destClient);
        EXPECT_EQ (in, received[i].destPort);
        EXPECT_TRUE (received[i].bytes == sent[i])
            << "message " << i << ": got " << describe (received[i].bytes) << ", sent " << describe (sent[i]);
    }
}

INSTANTIATE_TEST_SUITE_P (Sizes, SysexDelivery,
    ::testing::Values (SysexCase { "OneDataByte", 3, 3 },
                       SysexCase { "LinkBlock", 4689, 3 },
                       SysexCase { "MostAUserClientTakes", 5572, 3 }),
    [] (const auto& testCase) { return std::string (testCase.param.name); });

// The kernel gives a user client's input a pool of 200 cells of 28 bytes and refuses an event
// whose data would need all of them: the sender is told ENOMEM and the receiver gets nothing of
// it. The receiver's next read fails (ENOSPC), emptying its input, so what waited behind the
// refusal is lost too; then both go on as before. (A card's port takes larger events: its
// bridge cuts them at its buffer.)
class SysexTooLargeForAUserClient : public SequencerTest,
                                    public ::testing::WithParamInterface<SysexCase>
{
};

TEST_P (SysexTooLargeForAUserClient, IsRefusedAndCostsTheReceiverWhatWaited)
{
    SeqClient sender ("Sender"), receiver ("Receiver");
    const int out = sender.createPort ("out", outputCaps);
    const int in = receiver.createPort ("in", SND_SEQ_PORT_CAP_WRITE);
    ASSERT_EQ (0, snd_seq_connect_from (receiver.get(), in, sender.id(), out));

    EXPECT_EQ (-ENOMEM, sender.sendMidi (out, makeSysex (GetParam().size, 1)));

    ASSERT_EQ (0, sender.sendMidi (out, makeSysex (8, 2)));
    EXPECT_TRUE (receiver.receive (1, 500ms).empty()) << "what waited behind the refusal arrived";

    const auto small = makeSysex (8, 3);
    ASSERT_EQ (0, sender.sendMidi (out, small));
    const auto received = receiver.receive (2, 2s);
    ASSERT_EQ (1u, received.size()) << "only the message sent after the failed read arrives";
    EXPECT_TRUE (received.front().bytes == small) << describe (received.front().bytes);
}

INSTANTIATE_TEST_SUITE_P (Sizes, SysexTooLargeForAUserClient,
    ::testing::Values (SysexCase { "OneByteTooMany", 5573, 1 },
                       SysexCase { "LargerThanSocketBuffers", 70000, 1 },
                       SysexCase { "SeveralMegabytes", 5 * 1024 * 1024, 1 }),
    [] (const auto& testCase) { return std::string (testCase.param.name); });

TEST_F (SequencerTest, SysexFromAnotherProcessArrivesWholeAndInOrder)
{
    SeqClient receiver ("Receiver");
    const int in = receiver.createPort ("in", inputCaps);
    const std::vector<std::size_t> sizes { 3, 4689, 5572, 4689 };

    std::vector<std::string> arguments { "send-sysex", std::to_string (receiver.id()) + ":" + std::to_string (in) };

    for (auto size : sizes)
        arguments.push_back (std::to_string (size));

    PeerProcess peer (arguments);
    const auto received = receiver.receive (sizes.size(), 30s);

    EXPECT_EQ ("sent", peer.readLine (10s).value_or ("(nothing)"));
    EXPECT_EQ (0, peer.waitForExit (10s).value_or (-1));
    ASSERT_EQ (sizes.size(), received.size());

    for (std::size_t i = 0; i < sizes.size(); ++i)
    {
        const auto expected = makeSysex (sizes[i], (unsigned int) i);
        EXPECT_NE (receiver.id(), received[i].sourceClient);
        EXPECT_EQ (received.front().sourceClient, received[i].sourceClient);
        EXPECT_TRUE (received[i].bytes == expected)
            << "message " << i << ": got " << describe (received[i].bytes) << ", sent " << describe (expected);
    }
}

// The shape of an image transfer: blocks of 4,689 bytes, each answered by a short SysEx from
// another process before the next goes out.
TEST_F (SequencerTest, ImageSizedExchangeWithAnotherProcessKeepsPace)
{
    SeqClient link ("Link");
    const int out = link.createPort ("out", outputCaps);
    const int in = link.createPort ("in", inputCaps);

    PeerProcess peer ({ "answer" });
    const auto ready = peer.readLine (10s);
    ASSERT_TRUE (ready.has_value());

    int peerClient = -1, peerIn = -1, peerOut = -1;
    ASSERT_EQ (3, std::sscanf (ready->c_str(), "ready %d %d %d", &peerClient, &peerIn, &peerOut)) << *ready;
    ASSERT_EQ (0, snd_seq_connect_to (link.get(), out, peerClient, peerIn));
    ASSERT_EQ (0, snd_seq_connect_from (link.get(), in, peerClient, peerOut));

    constexpr int blocks = 6400;
    const auto start = std::chrono::steady_clock::now();

    for (int i = 0; i < blocks; ++i)
    {
        const auto block = makeSysex (4689, (unsigned int) i);
        ASSERT_EQ (0, link.sendMidi (out, block)) << "block " << i;

        const auto answers = link.receive (1, 10s);
        ASSERT_EQ (1u, answers.size()) << "block " << i;
        ASSERT_EQ (summariseSysex (block), answers.front().bytes) << "block " << i;
    }

    const auto seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
    RecordProperty ("seconds", std::to_string (seconds));
    std::printf ("%d blocks of 4,689 bytes answered in %.2f s\n", blocks, seconds);
    EXPECT_LT (seconds, 60.0);
}

} // namespace torvesk::test
