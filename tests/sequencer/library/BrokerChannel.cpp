#include "BrokerChannel.h"
#include "SocketIo.h"

#include <cerrno>
#include <limits>
#include <poll.h>
#include <unistd.h>

namespace torvesk::seq
{

BrokerChannel::~BrokerChannel()
{
    close();
}

int BrokerChannel::open()
{
    const int connected = connectToBroker();

    if (connected < 0)
        return connected;

    fd = connected;
    return 0;
}

void BrokerChannel::close()
{
    if (fd >= 0)
        ::close (fd);

    fd = -1;
}

int BrokerChannel::request (Request op, const void* payload, std::size_t size, Frame* reply, int passedFd,
                            std::chrono::seconds timeout)
{
    const std::lock_guard<std::mutex> guard (lock);

    if (broken || fd < 0)
        return -ENODEV;

    const auto deadline = Clock::now() + timeout;
    const FrameHeader header { (std::uint32_t) size, (std::int32_t) op };
    std::deque<iovec> pieces { { const_cast<FrameHeader*> (&header), sizeof (header) } };

    if (size > 0)
        pieces.push_back ({ const_cast<void*> (payload), size });

    int result = sendAll (fd, std::move (pieces), passedFd, deadline);

    while (result == 0 && replies.empty())
    {
        if (reader.readAvailable (fd, replies, std::numeric_limits<std::size_t>::max()) != FrameReader::Status::open)
            result = -ENODEV;
        else if (replies.empty())
            result = waitFor (fd, POLLIN, deadline);
    }

    if (result < 0)
    {
        broken = true;
        return -ENODEV;
    }

    Frame answer = std::move (replies.front());
    replies.pop_front();

    if (reply != nullptr)
        *reply = std::move (answer);

    return reply != nullptr ? reply->code : answer.code;
}

} // namespace torvesk::seq
