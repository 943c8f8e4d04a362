#include "CardFixture.h"
#include "SysexPattern.h"

#include <future>

namespace torvesk::test
{

class RawMidiWireTime : public CardTest,
                        public ::testing::WithParamInterface<unsigned int>
{
};

// A blocking write waits for room as the wire drains the buffer, so a message larger than the
// buffer arrives whole, and no sooner than the link's rate allows.
TEST_P (RawMidiWireTime, BlockingWriteArrivesWholeAtTheLinksRate)
{
    const auto rate = GetParam();
    CardDevice device ("Interface", rate);
    ASSERT_GE (device.plugResult(), 0);

    // As amidi opens a port: non-blocking open, then blocking writes.
    auto* output = openRaw (device.rawMidiName(), true, SND_RAWMIDI_NONBLOCK);
    ASSERT_NE (nullptr, output);
    ASSERT_EQ (0, snd_rawmidi_nonblock (output, 0));

    const auto message = makeSysex (4689, 4);
    auto arrived = std::async (std::launch::async, [&] { return device.read (message.size(), 30s); });

    const auto start = CardDevice::Clock::now();
    EXPECT_EQ ((ssize_t) message.size(), snd_rawmidi_write (output, message.data(), message.size()));
    const auto received = arrived.get();
    const auto wireTime = std::chrono::duration<double> (device.lastArrival() - start).count();

    EXPECT_EQ (message, received);
    EXPECT_GE (wireTime, (double) message.size() / rate);
    EXPECT_EQ (0, snd_rawmidi_close (output));
}

INSTANTIATE_TEST_SUITE_P (Links, RawMidiWireTime, ::testing::Values (3125u, 48000u),
    [] (const auto& rate) { return std::to_string (rate.param) + "BytesPerSecond"; });

TEST_F (CardTest, NonBlockingWriteTakesWhatFitsThenSaysAgain)
{
    CardDevice device ("Interface", 1000);
    ASSERT_GE (device.plugResult(), 0);
    auto* output = openRaw (device.rawMidiName(), true, SND_RAWMIDI_NONBLOCK);
    ASSERT_NE (nullptr, output);

    const std::vector<std::uint8_t> bytes (6000, 0x42);
    const auto taken = snd_rawmidi_write (output, bytes.data(), bytes.size());
    EXPECT_GE (taken, 4096 - 100);
    EXPECT_LE (taken, 4096 + 100);
    EXPECT_EQ (-EAGAIN, snd_rawmidi_write (output, bytes.data(), 1000));

    // libasound's own accessors read the status where the kernel puts it.
    snd_rawmidi_status_t* status = nullptr;
    snd_rawmidi_status_alloca (&status);
    ASSERT_EQ (0, snd_rawmidi_status (output, status));
    EXPECT_LT (snd_rawmidi_status_get_avail (status), 200u);

    ASSERT_EQ (0, snd_rawmidi_drop (output));
    ASSERT_EQ (0, snd_rawmidi_status (output, status));
    EXPECT_EQ (4096u, snd_rawmidi_status_get_avail (status));
    snd_rawmidi_close (output);
}

// A reader gets the device's bytes as they came; what its 4,096-byte buffer cannot hold is
// lost and counted, as the kernel counts it.
TEST_F (CardTest, RawReaderGetsRepliesAndCountsWhatItsBufferLost)
{
    CardDevice device ("Interface", 48000);
    ASSERT_GE (device.plugResult(), 0);
    auto* input = openRaw (device.rawMidiName(), false, 0);
    ASSERT_NE (nullptr, input);

    const auto reply = makeSysex (5000, 5);
    auto written = std::async (std::launch::async, [&] { return device.write (reply); });
    ASSERT_TRUE (written.get());

    snd_rawmidi_status_t* status = nullptr;
    snd_rawmidi_status_alloca (&status);
    // Reading the status clears the count, so it is summed over the polls.
    std::size_t lost = 0;
    EXPECT_TRUE (eventually ([&]
    {
        if (snd_rawmidi_status (input, status) != 0)
            return false;

        lost += snd_rawmidi_status_get_xruns (status);
        return snd_rawmidi_status_get_avail (status) == 4096 && lost >= 904;
    }));
    EXPECT_EQ (904u, lost);

    std::vector<std::uint8_t> received (4096);
    std::size_t filled = 0;

    while (filled < received.size())
    {
        const auto count = snd_rawmidi_read (input, received.data() + filled, received.size() - filled);
        ASSERT_GT (count, 0);
        filled += (std::size_t) count;
    }

    EXPECT_TRUE (std::equal (received.begin(), received.end(), reply.begin()));

    ASSERT_EQ (0, snd_rawmidi_nonblock (input, 1));
    std::uint8_t spare = 0;
    EXPECT_EQ (-EAGAIN, snd_rawmidi_read (input, &spare, 1));
    snd_rawmidi_close (input);
}

TEST_F (CardTest, RawReaderGetsALongReplyWhole)
{
    CardDevice device ("Interface", 3125);
    ASSERT_GE (device.plugResult(), 0);
    auto* input = openRaw (device.rawMidiName(), false, 0);
    ASSERT_NE (nullptr, input);

    const auto reply = makeSysex (4689, 6);
    auto written = std::async (std::launch::async, [&] { return device.write (reply); });

    std::vector<std::uint8_t> received (reply.size());
    std::size_t filled = 0;

    while (filled < received.size())
    {
        const auto count = snd_rawmidi_read (input, received.data() + filled, received.size() - filled);
        ASSERT_GT (count, 0);
        filled += (std::size_t) count;
    }

    EXPECT_TRUE (written.get());
    EXPECT_EQ (reply, received);
    snd_rawmidi_close (input);
}

TEST_F (CardTest, CloseWaitsUntilTheOutputIsOnTheWire)
{
    CardDevice device ("Interface", 3125);
    ASSERT_GE (device.plugResult(), 0);
    auto* output = openRaw (device.rawMidiName(), true, SND_RAWMIDI_NONBLOCK);
    ASSERT_NE (nullptr, output);

    const auto message = makeSysex (3000, 7);
    const auto start = CardDevice::Clock::now();
    ASSERT_EQ ((ssize_t) message.size(), snd_rawmidi_write (output, message.data(), message.size()));
    ASSERT_EQ (0, snd_rawmidi_close (output));

    EXPECT_GE (CardDevice::Clock::now() - start, 900ms);
    EXPECT_EQ (message, device.read (message.size(), 10s));
}

} // namespace torvesk::test
