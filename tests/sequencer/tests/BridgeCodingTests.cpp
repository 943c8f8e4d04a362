// The bridge's byte coding, checked on its own: what reaches a card's output buffer, and how
// the card's input is cut into events.

#include "BridgeOutput.h"
#include "MidiByteParser.h"
#include "SysexPattern.h"

#include <gtest/gtest.h>

namespace torvesk::test
{

namespace
{
    using seq::BoundedBytes;
    using seq::BridgeOutput;

    snd_seq_event_t sysexEvent (std::vector<std::uint8_t>& data)
    {
        snd_seq_event_t event;
        snd_seq_ev_clear (&event);
        snd_seq_ev_set_sysex (&event, (unsigned int) data.size(), data.data());
        return event;
    }

    struct DumpCase
    {
        const char* name;
        std::size_t alreadyBuffered;
        std::size_t sysexSize;
        std::size_t pieceSize;      // 0: the whole event at once, as from a kernel client
        std::size_t expectedTaken;
        bool expectedOverrun;
    };
}

class SysexDump : public ::testing::TestWithParam<DumpCase>
{
};

// A user's SysEx goes in 32-byte pieces; the first that does not fit ends the event, even when
// a later, shorter piece would have fitted.
TEST_P (SysexDump, KeepsThePiecesBeforeTheFirstThatDoesNotFit)
{
    const auto& param = GetParam();
    BoundedBytes buffer (4096);
    const std::vector<std::uint8_t> filler (param.alreadyBuffered, 0x01);
    buffer.append (filler.data(), filler.size());

    auto message = makeSysex (param.sysexSize, 9);
    BridgeOutput bridge;
    const auto result = bridge.process (sysexEvent (message), message.data(), message.size(), param.pieceSize, buffer);

    EXPECT_EQ (param.expectedTaken, result.bytesTaken);
    EXPECT_EQ (param.expectedOverrun, result.overrun);
    EXPECT_EQ (param.alreadyBuffered + param.expectedTaken, buffer.size());
}

INSTANTIATE_TEST_SUITE_P (Cases, SysexDump,
    ::testing::Values (DumpCase { "FitsWhole", 0, 4096, 32, 4096, false },
                       DumpCase { "CutAtTheBuffersEnd", 0, 4689, 32, 4096, true },
                       // 106 bytes free: three pieces fit, leaving 10; the fourth does not fit,
                       // and the 3-byte tail that would have is lost with it.
                       DumpCase { "ShortTailAfterARefusedPieceIsLostToo", 3990, 131, 32, 96, true },
                       DumpCase { "KernelEventGoesWholeOrNotAtAll", 3990, 131, 0, 0, true }),
    [] (const auto& testCase) { return std::string (testCase.param.name); });

TEST (BridgeOutputCoding, UsesRunningStatusUntilASysexOrAnOverrun)
{
    BoundedBytes buffer (8);
    BridgeOutput bridge;
    snd_seq_event_t note;
    snd_seq_ev_clear (&note);
    snd_seq_ev_set_noteon (&note, 0, 60, 100);

    bridge.process (note, nullptr, 0, 32, buffer);
    bridge.process (note, nullptr, 0, 32, buffer);
    EXPECT_EQ ((std::vector<std::uint8_t> { 0x90, 60, 100, 60, 100 }), buffer.take (8));

    // Three bytes do not fit in what is left: the note is lost and the status forgotten.
    std::vector<std::uint8_t> filler (7, 0);
    buffer.append (filler.data(), filler.size());
    EXPECT_TRUE (bridge.process (note, nullptr, 0, 32, buffer).overrun);
    buffer.clear();
    bridge.process (note, nullptr, 0, 32, buffer);
    EXPECT_EQ ((std::vector<std::uint8_t> { 0x90, 60, 100 }), buffer.take (8));
}

TEST (BridgeInputParsing, CutsSysexIntoParserSizedPiecesAroundRealTimeBytes)
{
    seq::MidiByteParser parser (256);
    const auto message = makeSysex (600, 10);

    std::vector<std::uint8_t> bytes (message.begin(), message.begin() + 300);
    bytes.push_back (0xf8);     // a clock tick in the middle
    bytes.insert (bytes.end(), message.begin() + 300, message.end());
    bytes.insert (bytes.end(), { 0x91, 64, 1, 65, 2 });     // a note on, then one by running status

    std::vector<int> types;
    std::vector<std::size_t> sizes;
    std::vector<std::uint8_t> joined, notes;

    for (auto byte : bytes)
    {
        snd_seq_event_t event {};
        std::vector<std::uint8_t> data;

        if (! parser.feed (byte, event, data))
            continue;

        types.push_back (event.type);

        if (event.type == SND_SEQ_EVENT_SYSEX)
        {
            sizes.push_back (data.size());
            joined.insert (joined.end(), data.begin(), data.end());
        }
        else if (event.type == SND_SEQ_EVENT_NOTEON)
        {
            notes.insert (notes.end(), { event.data.note.channel, event.data.note.note, event.data.note.velocity });
        }
    }

    EXPECT_EQ ((std::vector<int> { SND_SEQ_EVENT_SYSEX, SND_SEQ_EVENT_CLOCK, SND_SEQ_EVENT_SYSEX, SND_SEQ_EVENT_SYSEX,
                                   SND_SEQ_EVENT_NOTEON, SND_SEQ_EVENT_NOTEON }), types);
    EXPECT_EQ ((std::vector<std::size_t> { 256, 256, 88 }), sizes);
    EXPECT_EQ (message, joined);
    EXPECT_EQ ((std::vector<std::uint8_t> { 1, 64, 1, 1, 65, 2 }), notes);
}

} // namespace torvesk::test
