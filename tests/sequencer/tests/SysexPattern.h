#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace torvesk::test
{

// A complete SysEx message of totalSize bytes (F0 ... F7) whose data bytes depend on the seed,
// so that a message delivered twice, cut short or out of order does not compare equal.
inline std::vector<std::uint8_t> makeSysex (std::size_t totalSize, unsigned int seed)
{
    std::vector<std::uint8_t> message (totalSize < 2 ? 2 : totalSize);

    for (std::size_t i = 1; i + 1 < message.size(); ++i)
        message[i] = (std::uint8_t) ((seed * 131u + i * 7u + (i >> 7)) & 0x7f);

    message.front() = 0xf0;
    message.back() = 0xf7;
    return message;
}

// The short SysEx that seq-test-peer answers a SysEx with: its length and a checksum.
inline std::vector<std::uint8_t> summariseSysex (const std::vector<std::uint8_t>& sysex)
{
    unsigned int sum = 0;

    for (auto byte : sysex)
        sum += byte;

    const auto size = sysex.size();
    return { 0xf0, 0x7d, (std::uint8_t) (size & 0x7f), (std::uint8_t) ((size >> 7) & 0x7f),
             (std::uint8_t) ((size >> 14) & 0x7f), (std::uint8_t) (sum & 0x7f), 0xf7 };
}

} // namespace torvesk::test
