#pragma once

#include "Protocol.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

namespace torvesk::seq
{

struct Frame
{
    std::int32_t code = 0;
    std::vector<std::uint8_t> payload;
};

// Cuts a stream socket's bytes into frames. It never blocks, whatever the socket's mode, so the
// broker's loop and the library's poller can both use it.
class FrameReader
{
public:
    enum class Status
    {
        open,       // the socket is drained, or the budget is spent; call again later
        closed,     // the other end has gone
        corrupt,    // a header announced an impossible size
        failed      // the socket reported an error
    };

    FrameReader();

    // Reads what the socket holds right now and appends each frame it completes to `frames`.
    // Stops once the socket is empty, or once `budget` bytes were read while a frame is waiting.
    // Descriptors passed along with the bytes (SCM_RIGHTS) land in `passedFds`, or are closed
    // when it is null.
    Status readAvailable (int fd, std::deque<Frame>& frames, std::size_t budget,
                          std::vector<int>* passedFds = nullptr);

private:
    bool consume (const std::uint8_t* bytes, std::size_t count, std::deque<Frame>& frames);
    bool startPayload (std::deque<Frame>& frames);
    std::size_t payloadStillMissing() const;

    FrameHeader header {};
    std::size_t headerFilled = 0;
    Frame current;
    std::size_t payloadFilled = 0;
    std::vector<std::uint8_t> staging;
};

} // namespace torvesk::seq
