#include "UsbMidiPackets.h"

#include <gtest/gtest.h>

namespace
{
using Bytes = std::vector<std::uint8_t>;

// Code indexes of the packets (the low nibble of each packet's first byte).
constexpr std::uint8_t kSysExGoesOn = 0x4;
constexpr std::uint8_t kSysExEndsWith1 = 0x5;
constexpr std::uint8_t kSysExEndsWith2 = 0x6;
constexpr std::uint8_t kSysExEndsWith3 = 0x7;
constexpr std::uint8_t kNoteOn = 0x9;
constexpr std::uint8_t kProgramChange = 0xC;
constexpr std::uint8_t kSingleByte = 0xF;

constexpr std::uint8_t kCable1 = 0x10;

// The module's status reply: its header, command 0 and code 0.
const Bytes kStatusReply { 0xF0, 0x00, 0x20, 0x54, 0x7D, 0x00, 0x00, 0xF7 };

Bytes encode (const Bytes& bytes)
{
    UsbMidiPackets::Encoder encoder;
    return encoder.encode (bytes.data(), bytes.size());
}

Bytes decode (const Bytes& packets)
{
    return UsbMidiPackets::decode (packets.data(), packets.size());
}

struct SysExCase
{
    const char* name;
    Bytes message;
    Bytes packets;
};

// Each way a SysEx message can end in its last packet, and the one that ends alone.
const SysExCase sysExCases[] {
    { "EndsAlone", { 0xF0, 0x01, 0x02, 0xF7 },
      { kSysExGoesOn, 0xF0, 0x01, 0x02, kSysExEndsWith1, 0xF7, 0, 0 } },
    { "EndsWithOneDataByte", { 0xF0, 0x01, 0x02, 0x03, 0xF7 },
      { kSysExGoesOn, 0xF0, 0x01, 0x02, kSysExEndsWith2, 0x03, 0xF7, 0 } },
    { "EndsWithTwoDataBytes", { 0xF0, 0x01, 0x02, 0x03, 0x04, 0xF7 },
      { kSysExGoesOn, 0xF0, 0x01, 0x02, kSysExEndsWith3, 0x03, 0x04, 0xF7 } },
    { "TheShortestMessage", { 0xF0, 0xF7 },
      { kSysExEndsWith2, 0xF0, 0xF7, 0 } },
    { "StatusReply", kStatusReply,
      { kSysExGoesOn, 0xF0, 0x00, 0x20, kSysExGoesOn, 0x54, 0x7D, 0x00, kSysExEndsWith2, 0x00, 0xF7, 0 } },
};

void PrintTo (const SysExCase& sample, std::ostream* out)
{
    *out << sample.name;
}

class SysExPackets : public testing::TestWithParam<SysExCase>
{
};

TEST_P (SysExPackets, EncodeToTheClassPacketsAndDecodeBack)
{
    const auto& sample = GetParam();
    EXPECT_EQ (encode (sample.message), sample.packets);
    EXPECT_EQ (decode (sample.packets), sample.message);
}

INSTANTIATE_TEST_SUITE_P (UsbMidiPackets, SysExPackets, testing::ValuesIn (sysExCases),
                          [] (const testing::TestParamInfo<SysExCase>& param) { return std::string (param.param.name); });

TEST (UsbMidiPackets, AMessageWrittenInPiecesMakesTheSamePacketsAsOneWrittenWhole)
{
    UsbMidiPackets::Encoder encoder;
    auto packets = encoder.encode (kStatusReply.data(), 5);
    const auto rest = encoder.encode (kStatusReply.data() + 5, kStatusReply.size() - 5);
    packets.insert (packets.end(), rest.begin(), rest.end());

    EXPECT_EQ (packets, encode (kStatusReply));
}

TEST (UsbMidiPackets, ChannelMessagesAndRealTimeBytesGetPacketsOfTheirOwn)
{
    // A clock byte inside a SysEx message leaves the message whole around it.
    const Bytes bytes { 0x90, 0x3C, 0x7F, 0xC5, 0x10, 0xF0, 0x01, 0xF8, 0x02, 0xF7 };
    const Bytes expected { kNoteOn, 0x90, 0x3C, 0x7F,
                           kProgramChange, 0xC5, 0x10, 0,
                           kSingleByte, 0xF8, 0, 0,
                           kSysExGoesOn, 0xF0, 0x01, 0x02,
                           kSysExEndsWith1, 0xF7, 0, 0 };

    EXPECT_EQ (encode (bytes), expected);
    EXPECT_EQ (decode (expected), (Bytes { 0x90, 0x3C, 0x7F, 0xC5, 0x10, 0xF8, 0xF0, 0x01, 0x02, 0xF7 }));
}

TEST (UsbMidiPackets, DecodingPassesOverPaddingOtherCablesAndAnUnfinishedPacket)
{
    const Bytes packets { 0, 0, 0, 0,
                          (std::uint8_t) (kCable1 | kSysExGoesOn), 0xF0, 0x11, 0x22,
                          kSysExEndsWith3, 0xF0, 0x01, 0xF7,
                          kSysExEndsWith1, 0xF7 };

    EXPECT_EQ (decode (packets), (Bytes { 0xF0, 0x01, 0xF7 }));
}
} // namespace
