#include "SocketIo.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <iterator>
#include <limits>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace torvesk::seq
{

namespace
{
    constexpr int connectTimeoutSeconds = 5;
}

int millisecondsLeft (Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds> (deadline - Clock::now()).count();
    return left <= 0 ? 0 : (int) std::min<long long> (left, std::numeric_limits<int>::max());
}

int waitFor (int fd, short events, Clock::time_point deadline)
{
    for (;;)
    {
        pollfd descriptor { fd, events, 0 };
        const auto ready = ::poll (&descriptor, 1, millisecondsLeft (deadline));

        if (ready > 0)
            return 0;

        if (ready == 0)
            return -ETIMEDOUT;

        if (errno != EINTR)
            return -errno;
    }
}

int connectTo (const char* path)
{
    sockaddr_un address {};
    address.sun_family = AF_UNIX;

    if (std::strlen (path) >= sizeof (address.sun_path))
        return -ENAMETOOLONG;

    std::strcpy (address.sun_path, path);

    const int fd = ::socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);

    if (fd < 0)
        return -errno;

    // A Unix connect waits on a full backlog for as long as the send timeout allows.
    timeval timeout { connectTimeoutSeconds, 0 };
    ::setsockopt (fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof (timeout));

    if (::connect (fd, reinterpret_cast<sockaddr*> (&address), sizeof (address)) != 0)
    {
        const int error = errno;
        ::close (fd);
        return -error;
    }

    ::fcntl (fd, F_SETFL, ::fcntl (fd, F_GETFL) | O_NONBLOCK);
    return fd;
}

int sendAll (int fd, std::deque<iovec> pieces, int passedFd, Clock::time_point deadline)
{
    while (! pieces.empty())
    {
        iovec vector[16];
        std::size_t count = 0;

        for (auto& piece : pieces)
        {
            if (count == std::size (vector))
                break;

            vector[count++] = piece;
        }

        alignas (cmsghdr) char control[CMSG_SPACE (sizeof (int))] {};
        msghdr message {};
        message.msg_iov = vector;
        message.msg_iovlen = count;

        if (passedFd >= 0)
        {
            message.msg_control = control;
            message.msg_controllen = sizeof (control);
            auto* header = CMSG_FIRSTHDR (&message);
            header->cmsg_level = SOL_SOCKET;
            header->cmsg_type = SCM_RIGHTS;
            header->cmsg_len = CMSG_LEN (sizeof (int));
            std::memcpy (CMSG_DATA (header), &passedFd, sizeof (int));
        }

        auto sent = ::sendmsg (fd, &message, MSG_DONTWAIT | MSG_NOSIGNAL);

        if (sent < 0)
        {
            if (errno == EINTR)
                continue;

            if (errno != EAGAIN && errno != EWOULDBLOCK)
                return -errno;

            if (const int waited = waitFor (fd, POLLOUT, deadline); waited < 0)
                return waited;

            continue;
        }

        passedFd = -1;

        while (sent > 0)
        {
            auto& front = pieces.front();
            const auto taken = std::min ((std::size_t) sent, front.iov_len);
            front.iov_base = static_cast<char*> (front.iov_base) + taken;
            front.iov_len -= taken;
            sent -= (ssize_t) taken;

            if (front.iov_len == 0)
                pieces.pop_front();
        }
    }

    return 0;
}

int connectToBroker()
{
    const char* path = std::getenv ("TORVESK_SEQUENCER_SOCKET");

    if (path == nullptr || *path == 0)
        return -ENOENT;

    return connectTo (path);
}

} // namespace torvesk::seq
