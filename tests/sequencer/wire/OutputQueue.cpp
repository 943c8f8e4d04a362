#include "OutputQueue.h"

#include <cerrno>
#include <sys/socket.h>
#include <sys/uio.h>

namespace torvesk::seq
{

void OutputQueue::append (std::vector<std::uint8_t> bytes)
{
    const auto size = bytes.size();
    append (std::make_shared<const std::vector<std::uint8_t>> (std::move (bytes)), 0, size);
}

void OutputQueue::append (SharedBytes bytes, std::size_t begin, std::size_t end)
{
    if (begin == end)
        return;

    queued += end - begin;
    chunks.push_back ({ std::move (bytes), begin, end });
}

void OutputQueue::discardSent (std::size_t count)
{
    queued -= count;

    while (count > 0)
    {
        auto& front = chunks.front();
        const auto inFront = front.end - front.begin;

        if (count < inFront)
        {
            front.begin += count;
            return;
        }

        count -= inFront;
        chunks.pop_front();
    }
}

OutputQueue::Status OutputQueue::flush (int fd)
{
    constexpr std::size_t maxParts = 64;

    while (! chunks.empty())
    {
        iovec parts[maxParts];
        std::size_t partCount = 0;

        for (auto& chunk : chunks)
        {
            if (partCount == maxParts)
                break;

            parts[partCount].iov_base = const_cast<std::uint8_t*> (chunk.bytes->data() + chunk.begin);
            parts[partCount].iov_len = chunk.end - chunk.begin;
            ++partCount;
        }

        msghdr message {};
        message.msg_iov = parts;
        message.msg_iovlen = partCount;

        // MSG_NOSIGNAL: a reader that died must cost us a connection, not the whole process.
        const auto sent = ::sendmsg (fd, &message, MSG_DONTWAIT | MSG_NOSIGNAL);

        if (sent < 0)
        {
            if (errno == EINTR)
                continue;

            return (errno == EAGAIN || errno == EWOULDBLOCK) ? Status::pending : Status::failed;
        }

        discardSent ((std::size_t) sent);
    }

    return Status::drained;
}

} // namespace torvesk::seq
