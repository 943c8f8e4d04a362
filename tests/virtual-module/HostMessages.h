#pragma once

#include "link/SysExProtocol.h"

#include <vector>

// The host's messages, made by the host's own encoder, for driving the software module.
namespace HostMessages
{
using Bytes = std::vector<juce::uint8>;

template <typename Write>
Bytes make (Write&& write)
{
    Bytes message (SysEx::kMessageBufferSize);
    message.resize (write (message.data(), message.size()));
    return message;
}

inline Bytes identify (int port)
{
    return make ([=] (auto* d, auto c) { return SysEx::writeIdentify (d, c, port); });
}

inline Bytes beginLoader()
{
    return make ([] (auto* d, auto c) { return SysEx::writeBeginLoader (d, c); });
}

inline Bytes flashCheck()
{
    return make ([] (auto* d, auto c) { return SysEx::writeFlashCheck (d, c, 0); });
}

inline Bytes eraseSector (juce::uint32 word)
{
    return make ([=] (auto* d, auto c) { return SysEx::writeEraseSector (d, c, word); });
}

inline Bytes beginFlashWrite (juce::uint32 word)
{
    return make ([=] (auto* d, auto c) { return SysEx::writeBeginFlashWrite (d, c, word); });
}

// One chunk of exactly 4096 bytes.
inline Bytes dataChunk (const juce::uint8* chunk)
{
    return make ([=] (auto* d, auto c) { return SysEx::writeDataChunk (d, c, chunk); });
}

inline Bytes dataChunk (const Bytes& chunk)
{
    return dataChunk (chunk.data());
}

// 4096 bytes that differ from chunk to chunk.
inline Bytes pattern (juce::uint8 seed)
{
    Bytes chunk (SysEx::kChunkSize);

    for (std::size_t i = 0; i < chunk.size(); ++i)
        chunk[i] = (juce::uint8) (seed + i * 7);

    return chunk;
}
} // namespace HostMessages
