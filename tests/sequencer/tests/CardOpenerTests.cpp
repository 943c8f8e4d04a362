#include "CardFixture.h"

namespace torvesk::test
{

namespace
{
    // Who holds one direction of the card: a raw MIDI handle, or the bridge for a subscription.
    enum class Opener { rawOutput, rawInput, writingSubscriber, readingSubscriber };

    struct OpenerCase
    {
        const char* name;
        Opener first, second;
        int secondResult;       // while the first holds its direction
    };

    // Holds its direction for as long as it lives; open() gives the open's result.
    class Holder
    {
    public:
        Holder (Opener kindToUse, const std::string& rawName, int cardClient)
            : kind (kindToUse), name (rawName), card (cardClient), client ("Holder")
        {
        }

        ~Holder()   { release(); }

        int open()
        {
            switch (kind)
            {
                case Opener::rawOutput:
                    return snd_rawmidi_open (nullptr, &raw, name.c_str(), SND_RAWMIDI_NONBLOCK);

                case Opener::rawInput:
                    return snd_rawmidi_open (&raw, nullptr, name.c_str(), SND_RAWMIDI_NONBLOCK);

                case Opener::writingSubscriber:
                    port = client.createPort ("out", outputCaps);
                    return snd_seq_connect_to (client.get(), port, card, 0);

                case Opener::readingSubscriber:
                    port = client.createPort ("in", SND_SEQ_PORT_CAP_WRITE);
                    return snd_seq_connect_from (client.get(), port, card, 0);
            }

            return -EINVAL;
        }

        void release()
        {
            if (raw != nullptr)
                snd_rawmidi_close (raw);

            raw = nullptr;

            if (kind == Opener::writingSubscriber && port >= 0)
                snd_seq_disconnect_to (client.get(), port, card, 0);

            if (kind == Opener::readingSubscriber && port >= 0)
                snd_seq_disconnect_from (client.get(), port, card, 0);

            port = -1;
        }

    private:
        Opener kind;
        std::string name;
        int card;
        SeqClient client;
        snd_rawmidi_t* raw = nullptr;
        int port = -1;
    };
}

class OneOpenerPerDirection : public CardTest,
                              public ::testing::WithParamInterface<OpenerCase>
{
};

// Each direction of the device has one opener at a time. A raw open of a held direction fails
// with -EBUSY (non-blocking open); the kernel's bridge fails its own open, and so the
// subscription, with -EAGAIN. The direction is free again once its holder lets go.
TEST_P (OneOpenerPerDirection, SecondOpenerIsRefusedUntilTheFirstLetsGo)
{
    const auto& param = GetParam();
    CardDevice device ("Interface", 48000);
    ASSERT_GE (device.plugResult(), 0);

    SeqClient lister ("Lister");
    const int cardClient = clientOfCard (lister, device.card());
    ASSERT_GE (cardClient, 0);

    Holder first (param.first, device.rawMidiName(), cardClient);
    Holder second (param.second, device.rawMidiName(), cardClient);

    ASSERT_EQ (0, first.open());
    EXPECT_EQ (param.secondResult, second.open());

    first.release();
    second.release();
    EXPECT_EQ (0, second.open());
}

INSTANTIATE_TEST_SUITE_P (Openers, OneOpenerPerDirection,
    ::testing::Values (OpenerCase { "RawOutputThenRawOutput", Opener::rawOutput, Opener::rawOutput, -EBUSY },
                       OpenerCase { "RawInputThenRawInput", Opener::rawInput, Opener::rawInput, -EBUSY },
                       OpenerCase { "RawOutputThenWritingSubscriber", Opener::rawOutput, Opener::writingSubscriber, -EAGAIN },
                       OpenerCase { "RawInputThenReadingSubscriber", Opener::rawInput, Opener::readingSubscriber, -EAGAIN },
                       OpenerCase { "WritingSubscriberThenRawOutput", Opener::writingSubscriber, Opener::rawOutput, -EBUSY },
                       OpenerCase { "ReadingSubscriberThenRawInput", Opener::readingSubscriber, Opener::rawInput, -EBUSY },
                       OpenerCase { "RawOutputLeavesTheInputFree", Opener::rawOutput, Opener::rawInput, 0 },
                       OpenerCase { "WritingSubscriberLeavesTheInputFree", Opener::writingSubscriber, Opener::rawInput, 0 }),
    [] (const auto& testCase) { return std::string (testCase.param.name); });

TEST_F (CardTest, SecondSubscriberSharesTheBridgesOpenOutput)
{
    // The bridge opens the output once, for the first subscription; later ones share it.
    CardDevice device ("Interface", 48000);
    ASSERT_GE (device.plugResult(), 0);

    SeqClient a ("A"), b ("B");
    const int cardClient = clientOfCard (a, device.card());
    const int outA = a.createPort ("out", outputCaps);
    const int outB = b.createPort ("out", outputCaps);
    ASSERT_EQ (0, snd_seq_connect_to (a.get(), outA, cardClient, 0));
    ASSERT_EQ (0, snd_seq_connect_to (b.get(), outB, cardClient, 0));

    // The first subscriber going leaves the output open for the second.
    ASSERT_EQ (0, snd_seq_disconnect_to (a.get(), outA, cardClient, 0));
    ASSERT_EQ (0, b.sendNote (outB, 61));
    EXPECT_EQ ((std::vector<std::uint8_t> { 0x90, 61, 100 }), device.read (3, 5s));

    int opened = 0;
    EXPECT_EQ (nullptr, openRaw (device.rawMidiName(), true, SND_RAWMIDI_NONBLOCK, &opened));
    EXPECT_EQ (-EBUSY, opened);
}

} // namespace torvesk::test
