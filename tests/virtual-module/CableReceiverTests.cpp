#include "virtual-module/CableReceiver.h"

#include <gtest/gtest.h>

#include <vector>

// How the module takes messages off its cable: whole ones pass, cut ones are dropped and said so.

namespace
{
using Bytes = std::vector<juce::uint8>;
using Reason = CableReceiver::DropReason;

struct Drop
{
    Reason reason;
    std::size_t bytes;

    bool operator== (const Drop& other) const { return reason == other.reason && bytes == other.bytes; }
};

void PrintTo (const Drop& drop, std::ostream* out)
{
    *out << CableReceiver::describe (drop.reason) << " after " << drop.bytes << " bytes";
}

struct CableCase
{
    const char* name;
    Bytes cable;
    bool thenQuiet;
    std::vector<Bytes> messages;
    std::vector<Drop> drops;
};

void PrintTo (const CableCase& cableCase, std::ostream* out) { *out << cableCase.name; }

Bytes longMessage()
{
    Bytes bytes { 0xF0 };
    bytes.resize (CableReceiver::longestMessage + 1, 0x11);
    return bytes;
}

const CableCase cableCases[] = {
    { "WholeMessage", { 0xF0, 0x00, 0x20, 0xF7 }, false, { { 0xF0, 0x00, 0x20, 0xF7 } }, {} },
    { "RealTimeInside_PassedOver", { 0xF0, 0x01, 0xF8, 0x02, 0xFE, 0xF7 }, false, { { 0xF0, 0x01, 0x02, 0xF7 } }, {} },
    { "BytesOutsideAndStrayEnd_Ignored", { 0x90, 0x40, 0x7F, 0xF7, 0xF0, 0x05, 0xF7 }, false, { { 0xF0, 0x05, 0xF7 } }, {} },
    { "NewStartBeforeEnd_FirstDropped", { 0xF0, 0x01, 0x02, 0xF0, 0x03, 0xF7 }, false, { { 0xF0, 0x03, 0xF7 } },
      { { Reason::newStartBeforeEnd, 3 } } },
    { "StatusByteInside_Dropped", { 0xF0, 0x01, 0x90, 0x40, 0xF7 }, false, {}, { { Reason::statusByteInside, 2 } } },
    { "CutShortThenQuiet_Dropped", { 0xF0, 0x01, 0x02, 0x03 }, true, {}, { { Reason::cableWentQuiet, 4 } } },
    { "QuietBetweenMessages_NothingDropped", { 0xF0, 0x01, 0xF7 }, true, { { 0xF0, 0x01, 0xF7 } }, {} },
    { "LongerThanAnyMessage_Dropped", longMessage(), false, {}, { { Reason::tooLong, CableReceiver::longestMessage + 1 } } },
};
} // namespace

class CableReceiving : public testing::TestWithParam<CableCase> {};

TEST_P (CableReceiving, MessagesAndDrops)
{
    const auto& cableCase = GetParam();

    // Byte by byte or all at once: the cable hands over whatever has arrived, and both must agree.
    for (const bool byteByByte : { true, false })
    {
        SCOPED_TRACE (byteByByte ? "byte by byte" : "all at once");
        std::vector<Bytes> messages;
        std::vector<Drop> drops;
        CableReceiver receiver ([&] (const juce::uint8* message, std::size_t size) { messages.emplace_back (message, message + size); },
                                [&] (Reason reason, std::size_t bytes) { drops.push_back ({ reason, bytes }); });

        if (byteByByte)
            for (const auto byte : cableCase.cable)
                receiver.receive (&byte, 1);
        else
            receiver.receive (cableCase.cable.data(), cableCase.cable.size());

        if (cableCase.thenQuiet)
            receiver.cableWentQuiet();

        EXPECT_EQ (messages, cableCase.messages);
        EXPECT_EQ (drops, cableCase.drops);
        EXPECT_FALSE (receiver.isInsideMessage());
    }
}

INSTANTIATE_TEST_SUITE_P (Cable, CableReceiving, testing::ValuesIn (cableCases),
                          [] (const testing::TestParamInfo<CableCase>& testCase) { return std::string (testCase.param.name); });

// The bridge delivers a cut chunk and the next message back to back: the cut one is reported with
// the bytes it had, and the next one still counts.
TEST (CableReceiver, ChunkCutAtTheBridgesBuffer_ReportedWithItsLength)
{
    Bytes cable { 0xF0 };
    cable.resize (4096, 0x22);
    const Bytes identify { 0xF0, 0x00, 0x20, 0x54, 0x7D, 0x08, 0x00, 0xF7 };
    cable.insert (cable.end(), identify.begin(), identify.end());

    std::vector<Bytes> messages;
    std::vector<Drop> drops;
    CableReceiver receiver ([&] (const juce::uint8* message, std::size_t size) { messages.emplace_back (message, message + size); },
                            [&] (Reason reason, std::size_t bytes) { drops.push_back ({ reason, bytes }); });
    receiver.receive (cable.data(), cable.size());

    EXPECT_EQ (drops, (std::vector<Drop> { { Reason::newStartBeforeEnd, 4096 } }));
    EXPECT_EQ (messages, std::vector<Bytes> { identify });
}
