#include "BlockTransfer.h"

#include <algorithm>
#include <cstring>

void BlockTransfer::start (const juce::uint8* blockData, int blockTotal) noexcept
{
    data = blockData;
    total = blockTotal;
    position = 0;
    copyChunk();
    active = true;
}

bool BlockTransfer::acknowledgeChunk() noexcept
{
    position += (int) SysEx::kChunkSize;

    if (position < total)
    {
        copyChunk();
        return true;
    }

    end();
    return false;
}

void BlockTransfer::end() noexcept
{
    active = false;
    data = nullptr;
}

void BlockTransfer::copyChunk() noexcept
{
    const auto count = std::min ((int) SysEx::kChunkSize, total - position);

    if (count > 0)
        std::memcpy (chunk.data(), data + position, (std::size_t) count);
}
