#include "link/protocol/SysExProtocol.h"
#include "virtual-module/ModuleWire.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

// The module reads with its own code what the host's encoder writes; these tests hold the two
// against each other.

namespace
{
using Bytes = std::vector<juce::uint8>;
} // namespace

TEST (ModuleWire, DecodesWhatTheHostEncodes_ForRandomChunks)
{
    std::mt19937 random (2024);

    for (int round = 0; round < 64; ++round)
    {
        Bytes chunk (SysEx::kChunkSize);

        // Mostly random chunks, and some of only top bits set or only top bits clear.
        for (auto& byte : chunk)
            byte = (juce::uint8) (round % 8 == 1 ? (random() | 0x80) : round % 8 == 2 ? (random() & 0x7F) : random());

        Bytes message (SysEx::kMessageBufferSize);
        ASSERT_EQ (SysEx::writeDataChunk (message.data(), message.size(), chunk.data()), SysEx::kDataChunkLength);
        ASSERT_EQ (ModuleWire::commandOf (message.data(), SysEx::kDataChunkLength), SysEx::kDataChunk);

        Bytes decoded (ModuleWire::chunkBytes);
        ASSERT_TRUE (ModuleWire::unpackChunk (message.data() + ModuleWire::firstValueIndex, decoded.data()));
        ASSERT_EQ (decoded, chunk) << "round " << round;
    }
}

TEST (ModuleWire, ReadsTheWordAddressesTheHostWrites)
{
    std::mt19937 random (11);

    for (int round = 0; round < 1000; ++round)
    {
        const auto wordAddress = (juce::uint32) random() & SysEx::kWordAddressMask;
        juce::uint8 bytes[4];
        SysEx::writeWordAddress (bytes, wordAddress);
        ASSERT_EQ (ModuleWire::readWordAddress (bytes), wordAddress);
    }
}

TEST (ModuleWire, ChunkWhoseLastTopBitByteHasBitsBeyondItsGroup_IsNoChunk)
{
    Bytes packed (ModuleWire::packedChunkBytes, 0x00);

    // The last group holds one byte, so only bit 0 of its top-bit byte may be set.
    packed.back() = 0x02;
    Bytes chunk (ModuleWire::chunkBytes);
    EXPECT_FALSE (ModuleWire::unpackChunk (packed.data(), chunk.data()));

    packed.back() = 0x01;
    EXPECT_TRUE (ModuleWire::unpackChunk (packed.data(), chunk.data()));
    EXPECT_EQ (chunk.back(), 0x80);
}

TEST (ModuleWire, KnowsOnlyMessagesWithTheModulesHeader)
{
    const Bytes identify { 0xF0, 0x00, 0x20, 0x54, 0x7D, 0x08, 0x03, 0xF7 };
    const Bytes otherMaker { 0xF0, 0x00, 0x20, 0x55, 0x7D, 0x08, 0x03, 0xF7 };
    const Bytes noteOn { 0x90, 0x3C, 0x64 };

    EXPECT_EQ (ModuleWire::commandOf (identify.data(), identify.size()), ModuleWire::Command::identify);
    EXPECT_EQ (ModuleWire::commandOf (otherMaker.data(), otherMaker.size()), std::nullopt);
    EXPECT_EQ (ModuleWire::commandOf (noteOn.data(), noteOn.size()), std::nullopt);
    EXPECT_EQ (ModuleWire::commandOf (identify.data(), 5), std::nullopt);
}
