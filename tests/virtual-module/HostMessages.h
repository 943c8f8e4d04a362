#pragma once

#include "link/protocol/SysExProtocol.h"

#include <TorveskResources.h>

#include <utility>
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

// The product's default loader: its sector map describes 1536 sectors of 128 KiB.
inline Bytes productLoader()
{
    const auto* data = reinterpret_cast<const juce::uint8*> (BinaryData::loaderdefault_bin);
    return Bytes (data, data + BinaryData::loaderdefault_binSize);
}

// A loader of one chunk whose sector map holds these (KiB, count) entries and then a count of 0.
inline Bytes loaderWithMap (std::initializer_list<std::pair<int, int>> entries)
{
    Bytes loader (SysEx::kChunkSize, 0xFF);
    std::size_t at = 16;

    for (const auto& [kib, count] : entries)
    {
        loader[at] = (juce::uint8) (kib & 0xFF);
        loader[at + 1] = (juce::uint8) (kib >> 8);
        loader[at + 2] = (juce::uint8) (count & 0xFF);
        loader[at + 3] = (juce::uint8) (count >> 8);
        at += 4;
    }

    loader[at + 2] = 0;
    loader[at + 3] = 0;
    return loader;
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
