/*
 * Checks the bytes of the messages sent to the module and the packing that turns 8-bit data into
 * 7-bit SysEx data bytes. One table of writers with their expected lengths feeds the tests of
 * length, of a buffer that is too small and of writes outside the buffer. Further tests compare
 * whole messages with frames built from hand-worked values, which fixes the order of bits and
 * bytes. The packing is then tested on its own, there and back, with malformed input and with too
 * little room. Two constant chunks, one mixed by hand and one random, are shared between these
 * tests.
 */
#include "link/protocol/SevenInEight.h"
#include "link/protocol/SysExProtocol.h"
#include "SysExFrames.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <vector>

namespace
{

void append (Bytes& bytes, const Bytes& more)
{
    for (const auto byte : more)
        bytes.push_back (byte);
}

// The seed is fixed and the standard defines the sequence of mt19937, so a failing case fails
// again with the same bytes. The cast keeps the low eight bits of each number.
Bytes randomBytes (std::size_t size, unsigned seed)
{
    std::mt19937 random (seed);
    Bytes bytes (size);

    for (auto& byte : bytes)
        byte = (juce::uint8) random();

    return bytes;
}

using Writer = std::function<std::size_t (juce::uint8*, std::size_t)>;

// Offers the writer the full message buffer and cuts the result to the length it returns. A writer
// that refuses returns 0, which gives an empty result.
Bytes written (const Writer& write)
{
    Bytes buffer (SysEx::kMessageBufferSize);
    buffer.resize (write (buffer.data(), buffer.size()));
    return buffer;
}

// Every message the host sends, with its expected length.
struct MessageCase
{
    const char* name;
    Writer write;
    // Written as a number instead of taken from the protocol's constants, so a changed constant
    // shows up. Header, command and end make 7 bytes; Identify adds one value for 8, and DataChunk
    // adds 585 * 8 + 2 = 4682 packed bytes for 4689.
    std::size_t length;
};

// 4096 bytes are 585 groups of seven and one byte over. The pattern fills groups 0 and 1 with top
// bits in uneven positions, so that a reversed bit order would change the result, and the two
// bytes at the end test the change from the last full group to the short one.
const Bytes mixedChunk = []
{
    Bytes chunk (SysEx::kChunkSize, 0x00);
    const Bytes firstGroups { 0x80, 0x01, 0xFF, 0x7F, 0x00, 0xC3, 0x42,
                              0x12, 0x9A, 0xF0, 0x0F, 0xAA, 0x55, 0xE7 };
    std::copy (firstGroups.begin(), firstGroups.end(), chunk.begin());
    chunk[4094] = 0xFE; // last byte of the last full group (bytes 4088 to 4094)
    chunk[4095] = 0x81; // the group of one byte
    return chunk;
}();

const Bytes randomChunk = randomBytes (SysEx::kChunkSize, 7);

std::vector<MessageCase> everyMessage()
{
    return {
        { "Identify", [] (auto* d, auto c) { return SysEx::writeIdentify (d, c, 3); }, 8 },
        { "FlashCheck", [] (auto* d, auto c) { return SysEx::writeFlashCheck (d, c, 0x1234); }, 9 },
        { "BeginLoader", [] (auto* d, auto c) { return SysEx::writeBeginLoader (d, c); }, 7 },
        { "BeginFlashWrite", [] (auto* d, auto c) { return SysEx::writeBeginFlashWrite (d, c, 0x5010000); }, 12 },
        { "DataChunk", [] (auto* d, auto c) { return SysEx::writeDataChunk (d, c, randomChunk.data()); }, 4689 },
        { "EraseSector", [] (auto* d, auto c) { return SysEx::writeEraseSector (d, c, 0x5010000); }, 11 },
    };
}
} // namespace

// The other tests take the header from the same constant, so they would still pass if it changed.
// The literal bytes here pin it.
TEST (SysExProtocol, HeaderIsTheManufacturerIdAndDeviceByte)
{
    EXPECT_EQ (Bytes (SysEx::kHeader.begin(), SysEx::kHeader.end()), (Bytes { 0xF0, 0x00, 0x20, 0x54, 0x7D }));
}

TEST (SysExProtocol, EveryMessage_HasItsLengthAndIsOneSysExOfDataBytes)
{
    for (const auto& message : everyMessage())
    {
        SCOPED_TRACE (message.name);
        const auto bytes = written (message.write);

        // Stops the test on a wrong length, because front() and back() below must not be called on
        // an empty result.
        ASSERT_EQ (bytes.size(), message.length);
        EXPECT_EQ (bytes.front(), SysEx::kSysExStart);
        EXPECT_EQ (bytes.back(), SysEx::kSysExEnd);
        EXPECT_TRUE (std::equal (SysEx::kHeader.begin(), SysEx::kHeader.end(), bytes.begin()));

        // Leaves out the first and last byte, the SysEx start and end, which do have the top bit
        // set. In between, a byte of 0x80 or more would be a MIDI status byte and not data.
        for (std::size_t i = 1; i + 1 < bytes.size(); ++i)
            ASSERT_LT (bytes[i], 0x80) << "byte " << i;
    }
}

TEST (SysExProtocol, BufferOneByteTooSmall_WritesNothing)
{
    // The top bit is set and the value is neither the SysEx start nor its end, so no byte of a
    // valid message can be mistaken for it.
    constexpr juce::uint8 canary = 0xA5;

    for (const auto& message : everyMessage())
    {
        SCOPED_TRACE (message.name);
        // Has the full length although the writer is told one byte less, so a write past the
        // stated size lands in memory the test owns and shows as a lost canary.
        Bytes buffer (message.length, canary);

        EXPECT_EQ (message.write (buffer.data(), message.length - 1), 0u);
        EXPECT_EQ (buffer, Bytes (message.length, canary));
    }
}

TEST (SysExProtocol, BufferOfExactLength_KeepsTheCanariesAroundIt)
{
    constexpr juce::uint8 canary = 0xA5;
    constexpr std::size_t margin = 16;

    for (const auto& message : everyMessage())
    {
        SCOPED_TRACE (message.name);
        Bytes buffer (margin + message.length + margin, canary);

        EXPECT_EQ (message.write (buffer.data() + margin, message.length), message.length);
        EXPECT_EQ (Bytes (buffer.begin(), buffer.begin() + margin), Bytes (margin, canary));
        EXPECT_EQ (Bytes (buffer.end() - margin, buffer.end()), Bytes (margin, canary));
        EXPECT_EQ (buffer[margin + message.length - 1], SysEx::kSysExEnd);
    }
}

TEST (SysExProtocol, SmallMessages_MatchTheirFrames)
{
    EXPECT_EQ (written ([] (auto* d, auto c) { return SysEx::writeIdentify (d, c, 3); }),
               frame (SysEx::kIdentify, { 3 }));
    EXPECT_EQ (written ([] (auto* d, auto c) { return SysEx::writeIdentify (d, c, 127); }),
               frame (SysEx::kIdentify, { 127 }));
    // 0x1234: bits 7-13 are 0x24, bits 0-6 are 0x34; bits above 14 are dropped.
    EXPECT_EQ (written ([] (auto* d, auto c) { return SysEx::writeFlashCheck (d, c, 0x1234); }),
               frame (SysEx::kFlashCheck, { 0x24, 0x34 }));
    // 0x5234 is 0x1234 with bit 14 set. Two data bytes carry bits 0 to 13, so the frame is the
    // same.
    EXPECT_EQ (written ([] (auto* d, auto c) { return SysEx::writeFlashCheck (d, c, 0x5234); }),
               frame (SysEx::kFlashCheck, { 0x24, 0x34 }));
    EXPECT_EQ (written ([] (auto* d, auto c) { return SysEx::writeBeginLoader (d, c); }),
               frame (SysEx::kBeginLoader, {}));
    EXPECT_EQ (written ([] (auto* d, auto c) { return SysEx::writeBeginFlashWrite (d, c, 0x5010000); }),
               frame (SysEx::kBeginFlashWrite, { 0x28, 0x04, 0x00, 0x00, SysEx::kFlashWriteMode }));
    EXPECT_EQ (written ([] (auto* d, auto c) { return SysEx::writeEraseSector (d, c, 0x5010000); }),
               frame (SysEx::kEraseSector, { 0x28, 0x04, 0x00, 0x00 }));
}

TEST (SysExProtocol, PortNumberThatIsNoDataByte_WritesNothing)
{
    // 300 cut to a byte would be 0x2C, a valid data byte, so the range has to be checked before
    // the number is narrowed.
    for (const int portNumber : { -1, 128, 300 })
    {
        Bytes buffer (SysEx::kIdentifyLength, 0xA5);
        EXPECT_EQ (SysEx::writeIdentify (buffer.data(), buffer.size(), portNumber), 0u) << portNumber;
        EXPECT_EQ (buffer, Bytes (SysEx::kIdentifyLength, 0xA5));
    }
}

TEST (SysExProtocol, WordAddresses_TravelAsFourSevenBitBytesMostSignificantFirst)
{
    struct Case
    {
        juce::uint32 wordAddress;
        Bytes expected;
    };

    const Case cases[] = {
        // 0x5010000 = 0x28 << 21 | 0x04 << 14: the start of the wave image.
        { 0x5010000, { 0x28, 0x04, 0x00, 0x00 } },
        // 0x0ABCDEF = 0x05 << 21 | 0x2F << 14 | 0x1B << 7 | 0x6F
        { 0x0ABCDEF, { 0x05, 0x2F, 0x1B, 0x6F } },
        { 0x0FFFFFFF, { 0x7F, 0x7F, 0x7F, 0x7F } },
        // Bits above the 28th are dropped.
        { 0x10000000, { 0x00, 0x00, 0x00, 0x00 } },
        { 0xF5010000, { 0x28, 0x04, 0x00, 0x00 } },
    };

    for (const auto& c : cases)
    {
        Bytes bytes (4);
        // Takes no size, so the caller has to provide room for four bytes.
        SysEx::writeWordAddress (bytes.data(), c.wordAddress);
        EXPECT_EQ (bytes, c.expected) << std::hex << c.wordAddress;
    }

    // A word is two bytes, so the byte address is halved.
    EXPECT_EQ (SysEx::wordAddressOfByte (0xA020000), 0x5010000u);
}

TEST (SysExProtocol, ChunkOfAllFF_IsGroupsOf7FAndEnds7F01F7)
{
    const Bytes chunk (SysEx::kChunkSize, 0xFF);
    const auto bytes = written ([&] (auto* d, auto c) { return SysEx::writeDataChunk (d, c, chunk.data()); });

    // 585 full groups: seven bytes 0x7F, and the seven top bits 1111111b = 0x7F.
    Bytes packed;

    for (int group = 0; group < 585; ++group)
        append (packed, Bytes (8, 0x7F));

    // The group of one byte: 0x7F, and its top bit alone in bit 0.
    append (packed, { 0x7F, 0x01 });

    EXPECT_EQ (bytes, frame (SysEx::kDataChunk, packed));
    // Repeats the end in literal bytes, since frame() takes the end byte from the protocol's own
    // constant.
    EXPECT_EQ (Bytes (bytes.end() - 3, bytes.end()), (Bytes { 0x7F, 0x01, 0xF7 }));
}

TEST (SysExProtocol, ChunkOfMixedBytes_MatchesTheEncodingWorkedOutByHand)
{
    const auto bytes = written ([] (auto* d, auto c) { return SysEx::writeDataChunk (d, c, mixedChunk.data()); });

    Bytes packed;
    // Group 0: 80 01 FF 7F 00 C3 42. Top bits 1,0,1,0,0,1,0 from bit 6 down = 1010010b = 0x52.
    append (packed, { 0x00, 0x01, 0x7F, 0x7F, 0x00, 0x43, 0x42, 0x52 });
    // Group 1: 12 9A F0 0F AA 55 E7. Top bits 0,1,1,0,1,0,1 from bit 6 down = 0110101b = 0x35.
    append (packed, { 0x12, 0x1A, 0x70, 0x0F, 0x2A, 0x55, 0x67, 0x35 });
    // Groups 2 to 583: zeros.
    append (packed, Bytes (582 * 8, 0x00));
    // Group 584: six zeros and FE. FE is the group's last byte, so its top bit goes to bit 0.
    append (packed, { 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x7E, 0x01 });
    // The group of one byte, 81: 0x01, and its top bit in bit 0.
    append (packed, { 0x01, 0x01 });

    EXPECT_EQ (bytes, frame (SysEx::kDataChunk, packed));
}

TEST (SevenInEight, RoundTrips_AndEveryPackedByteIsBelow80)
{
    struct Case
    {
        const char* name;
        Bytes data;
    };

    // The sizes lie on and around the group of seven. Each group, full or not, gains one byte of
    // top bits: 6 bytes pack to 7, 8 to 10 and 15 to 18.
    const Case cases[] = {
        { "empty", {} },
        { "one byte with top bit", { 0x80 } },
        { "six bytes", randomBytes (6, 1) },
        { "one full group", randomBytes (7, 2) },
        { "a group and one byte", randomBytes (8, 3) },
        { "two full groups", randomBytes (14, 4) },
        { "all FF, 15 bytes", Bytes (15, 0xFF) },
        { "mixed chunk", mixedChunk },
        { "random chunk", randomChunk },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto size = SevenInEight::packedSize (c.data.size());
        // One byte more than pack is told about, to catch a write past the end; unpacked below has
        // the same. It is removed before the packed bytes are checked and unpacked.
        Bytes packed (size + 1, 0xA5);

        ASSERT_EQ (SevenInEight::pack (c.data.data(), c.data.size(), packed.data(), size), size);
        EXPECT_EQ (packed.back(), 0xA5);
        packed.pop_back();

        for (const auto byte : packed)
            ASSERT_LT (byte, 0x80);

        Bytes unpacked (c.data.size() + 1, 0xA5);
        ASSERT_EQ (SevenInEight::unpack (packed.data(), packed.size(), unpacked.data(), c.data.size()), c.data.size());
        EXPECT_EQ (unpacked.back(), 0xA5);
        unpacked.pop_back();
        // A round trip would also succeed if pack and unpack shared a wrong bit order; the
        // hand-worked chunks above settle that order.
        EXPECT_EQ (unpacked, c.data);
    }

    EXPECT_EQ (SevenInEight::packedSize (SysEx::kChunkSize), SysEx::kPackedChunkSize);
}

TEST (SevenInEight, InputThatIsNoPackedData_UnpacksToNothing)
{
    Bytes out (16);

    // Each input breaks one rule. The first has a data byte with its top bit set. In the second,
    // two data bytes can use bits 0 and 1 of the last byte, but 0x04 sets bit 2. The third has a
    // valid group of eight and then a single byte, which is too short for a group. That good first
    // group must not count either: the result is 0 for the whole input.
    const Bytes topBitSet { 0x80, 0x00 };
    const Bytes topBitsBeyondTheGroup { 0x01, 0x02, 0x04 };
    const Bytes lastGroupOfOneByte { 0, 0, 0, 0, 0, 0, 0, 0, 0x05 };

    EXPECT_EQ (SevenInEight::unpack (topBitSet.data(), topBitSet.size(), out.data(), out.size()), 0u);
    EXPECT_EQ (SevenInEight::unpack (topBitsBeyondTheGroup.data(), topBitsBeyondTheGroup.size(), out.data(), out.size()), 0u);
    EXPECT_EQ (SevenInEight::unpack (lastGroupOfOneByte.data(), lastGroupOfOneByte.size(), out.data(), out.size()), 0u);
}

TEST (SevenInEight, DestinationTooSmall_WritesNothing)
{
    // Eight bytes pack to ten, and nine are offered. The first group of eight would fit, but must
    // not be written when the rest does not.
    const Bytes data (8, 0xFF);
    Bytes packed (SevenInEight::packedSize (data.size()), 0xA5);

    EXPECT_EQ (SevenInEight::pack (data.data(), data.size(), packed.data(), packed.size() - 1), 0u);
    EXPECT_EQ (packed, Bytes (packed.size(), 0xA5));
}
