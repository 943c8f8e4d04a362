#pragma once

#include "SysExProtocol.h"

#include <array>

// The state of one block transfer: a block of bytes sent in chunks of 4096, one chunk in flight,
// the next one copied in when the module acknowledges the last. The block's bytes are not owned:
// they belong to whoever started the transfer and must stay until it ends.
class BlockTransfer final
{
public:
    // Starts a block and copies its first chunk in.
    void start (const juce::uint8* blockData, int blockTotal) noexcept;

    // Counts the chunk in flight as acknowledged. Returns true when another chunk has been copied
    // in; false when the block is complete, which ends the transfer.
    bool acknowledgeChunk() noexcept;

    // Ends the transfer early; later acknowledgements are not counted.
    void end() noexcept;

    bool isActive() const noexcept { return active; }

    // Bytes acknowledged so far; after a short last chunk this is past the total.
    int getPosition() const noexcept { return position; }
    int getTotal() const noexcept { return total; }

    // The chunk in flight, counted from 1, and the chunks in the block.
    int getChunkNumber() const noexcept { return position / (int) SysEx::kChunkSize + 1; }
    int getChunkCount() const noexcept { return (total + (int) SysEx::kChunkSize - 1) / (int) SysEx::kChunkSize; }

    // The chunk in flight: always 4096 bytes. A short last chunk keeps the previous chunk's bytes
    // in its tail; the module is not told the shorter length and does not rely on them.
    const juce::uint8* getChunk() const noexcept { return chunk.data(); }

private:
    void copyChunk() noexcept;

    std::array<juce::uint8, SysEx::kChunkSize> chunk {};
    const juce::uint8* data = nullptr;
    int total = 0;
    int position = 0;
    bool active = false;
};
