#include "FrameReader.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <unistd.h>

namespace torvesk::seq
{

namespace
{
    // Small frames arrive many to a read; a payload larger than this is read straight into place.
    constexpr std::size_t stagingSize = 64 * 1024;
    constexpr int maxPassedFds = 4;

    void collectPassedFds (msghdr& message, std::vector<int>* passedFds)
    {
        for (auto* control = CMSG_FIRSTHDR (&message); control != nullptr; control = CMSG_NXTHDR (&message, control))
        {
            if (control->cmsg_level != SOL_SOCKET || control->cmsg_type != SCM_RIGHTS)
                continue;

            const auto count = (control->cmsg_len - CMSG_LEN (0)) / sizeof (int);

            for (std::size_t i = 0; i < count; ++i)
            {
                int fd = -1;
                std::memcpy (&fd, CMSG_DATA (control) + i * sizeof (int), sizeof (int));

                if (passedFds != nullptr)
                    passedFds->push_back (fd);
                else
                    ::close (fd);
            }
        }
    }
}

FrameReader::FrameReader()
    : staging (stagingSize)
{
}

std::size_t FrameReader::payloadStillMissing() const
{
    return headerFilled == sizeof (FrameHeader) ? current.payload.size() - payloadFilled : 0;
}

FrameReader::Status FrameReader::readAvailable (int fd, std::deque<Frame>& frames, std::size_t budget,
                                                std::vector<int>* passedFds)
{
    std::size_t bytesRead = 0;

    for (;;)
    {
        if (bytesRead >= budget && ! frames.empty())
            return Status::open;

        const auto missing = payloadStillMissing();
        const bool straightIntoPayload = missing >= stagingSize;

        iovec target {};
        target.iov_base = straightIntoPayload ? current.payload.data() + payloadFilled : staging.data();
        target.iov_len = straightIntoPayload ? missing : staging.size();

        alignas (cmsghdr) char control[CMSG_SPACE (maxPassedFds * sizeof (int))];
        msghdr message {};
        message.msg_iov = &target;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof (control);

        const auto received = ::recvmsg (fd, &message, MSG_DONTWAIT | MSG_CMSG_CLOEXEC);

        if (received < 0)
        {
            if (errno == EINTR)
                continue;

            return (errno == EAGAIN || errno == EWOULDBLOCK) ? Status::open : Status::failed;
        }

        collectPassedFds (message, passedFds);

        if (received == 0)
            return Status::closed;

        bytesRead += (std::size_t) received;

        if (straightIntoPayload)
        {
            payloadFilled += (std::size_t) received;

            if (payloadFilled == current.payload.size())
            {
                frames.push_back (std::move (current));
                current = {};
                headerFilled = 0;
                payloadFilled = 0;
            }
        }
        else if (! consume (staging.data(), (std::size_t) received, frames))
        {
            return Status::corrupt;
        }
    }
}

bool FrameReader::startPayload (std::deque<Frame>& frames)
{
    if (header.payloadSize > maxFramePayload)
        return false;

    current.code = header.code;
    current.payload.resize (header.payloadSize);
    payloadFilled = 0;

    if (header.payloadSize == 0)
    {
        frames.push_back (std::move (current));
        current = {};
        headerFilled = 0;
    }

    return true;
}

bool FrameReader::consume (const std::uint8_t* bytes, std::size_t count, std::deque<Frame>& frames)
{
    while (count > 0)
    {
        if (headerFilled < sizeof (FrameHeader))
        {
            const auto take = std::min (count, sizeof (FrameHeader) - headerFilled);
            std::memcpy (reinterpret_cast<std::uint8_t*> (&header) + headerFilled, bytes, take);
            headerFilled += take;
            bytes += take;
            count -= take;

            if (headerFilled == sizeof (FrameHeader) && ! startPayload (frames))
                return false;

            continue;
        }

        const auto take = std::min (count, current.payload.size() - payloadFilled);
        std::memcpy (current.payload.data() + payloadFilled, bytes, take);
        payloadFilled += take;
        bytes += take;
        count -= take;

        if (payloadFilled == current.payload.size())
        {
            frames.push_back (std::move (current));
            current = {};
            headerFilled = 0;
            payloadFilled = 0;
        }
    }

    return true;
}

} // namespace torvesk::seq
