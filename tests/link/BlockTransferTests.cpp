#include "link/protocol/BlockTransfer.h"

#include <gtest/gtest.h>

#include <numeric>

// A block sent in chunks of 4096 bytes, one acknowledgement at a time.

namespace
{
std::vector<juce::uint8> numbered (std::size_t size)
{
    std::vector<juce::uint8> block (size);

    for (std::size_t i = 0; i < size; ++i)
        block[i] = (juce::uint8) (i * 31 + i / 251);

    return block;
}

std::vector<juce::uint8> chunkOf (const BlockTransfer& transfer)
{
    return { transfer.getChunk(), transfer.getChunk() + 4096 };
}
} // namespace

TEST (BlockTransfer, ExactlyOneChunk_CompletesOnItsAcknowledgement)
{
    const auto block = numbered (4096);
    BlockTransfer transfer;
    transfer.start (block.data(), 4096);

    EXPECT_TRUE (transfer.isActive());
    EXPECT_EQ (chunkOf (transfer), block);
    EXPECT_FALSE (transfer.acknowledgeChunk());
    EXPECT_EQ (transfer.getPosition(), 4096);
    EXPECT_FALSE (transfer.isActive());
}

TEST (BlockTransfer, ShortLastChunk_KeepsThePreviousBytesInItsTail)
{
    const auto block = numbered (5000);
    BlockTransfer transfer;
    transfer.start (block.data(), 5000);
    const auto first = chunkOf (transfer);

    ASSERT_TRUE (transfer.acknowledgeChunk());
    EXPECT_EQ (transfer.getPosition(), 4096);

    const auto second = chunkOf (transfer);
    EXPECT_TRUE (std::equal (block.begin() + 4096, block.end(), second.begin()));   // 904 new bytes
    EXPECT_TRUE (std::equal (first.begin() + 904, first.end(), second.begin() + 904)); // then the old 3192

    EXPECT_FALSE (transfer.acknowledgeChunk());
    EXPECT_EQ (transfer.getPosition(), 8192);  // past the total, as the progress reports it
    EXPECT_EQ (transfer.getTotal(), 5000);
}

TEST (BlockTransfer, EndedEarly_IsNoLongerActive)
{
    const auto block = numbered (3 * 4096);
    BlockTransfer transfer;
    transfer.start (block.data(), 3 * 4096);
    transfer.end();

    EXPECT_FALSE (transfer.isActive());
}
