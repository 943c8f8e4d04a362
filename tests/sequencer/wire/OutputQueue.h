#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

namespace torvesk::seq
{

// Bytes waiting to go out on one non-blocking socket. The broker never waits for a slow reader:
// what the socket does not take now stays here until it becomes writable again. One SysEx going
// to several subscribers is queued once and shared, not copied for each.
class OutputQueue
{
public:
    using SharedBytes = std::shared_ptr<const std::vector<std::uint8_t>>;

    enum class Status
    {
        drained,    // everything went out
        pending,    // the socket is full; wait for POLLOUT
        failed      // the other end has gone
    };

    void append (std::vector<std::uint8_t> bytes);
    void append (SharedBytes bytes, std::size_t begin, std::size_t end);

    Status flush (int fd);

    bool isEmpty() const noexcept               { return chunks.empty(); }
    std::size_t queuedBytes() const noexcept    { return queued; }

private:
    struct Chunk
    {
        SharedBytes bytes;
        std::size_t begin, end;
    };

    void discardSent (std::size_t count);

    std::deque<Chunk> chunks;
    std::size_t queued = 0;
};

} // namespace torvesk::seq
