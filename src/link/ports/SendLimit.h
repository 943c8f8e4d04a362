#pragma once

#include <chrono>

// How long a message may take to leave the host: its bytes at the slowest cable's pace the
// program supports (a DIN cable's 31,250 baud, 3,125 bytes a second) and a margin for a busy
// machine and for what the interface still holds of the messages before it. A device that has
// stopped taking bytes (its firmware hung, its DIN cable pulled) would otherwise keep a send
// waiting for ever.
struct SendLimit
{
    int slowestBytesPerSecond = 3125;
    int marginMs = 2000;

    std::chrono::milliseconds forMessageOf (int bytes) const noexcept
    {
        const auto cableMs = (long long) bytes * 1000 / (slowestBytesPerSecond > 0 ? slowestBytesPerSecond : 1);
        return std::chrono::milliseconds (cableMs + marginMs);
    }
};
