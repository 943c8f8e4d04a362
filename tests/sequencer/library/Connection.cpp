#include "Connection.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace torvesk::seq
{

namespace
{
    using Clock = std::chrono::steady_clock;

    // The broker answers at once; only a broker that hangs makes a request wait this long.
    constexpr auto replyTimeout = std::chrono::seconds (30);
    constexpr int connectTimeoutSeconds = 5;

    // How much one input call reads ahead, once it has a whole event.
    constexpr std::size_t inputReadAhead = 4 * 1024 * 1024;

    int millisecondsLeft (Clock::time_point deadline)
    {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds> (deadline - Clock::now()).count();
        return left <= 0 ? 0 : (int) std::min<long long> (left, std::numeric_limits<int>::max());
    }

    // 0 once fd is ready, -ETIMEDOUT once the deadline has passed.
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

    // Writes every piece, waiting while the socket is full. `passedFd`, when not -1, travels
    // with the first byte.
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
}

Connection::~Connection()
{
    close();
}

int Connection::open()
{
    const char* path = std::getenv ("TORVESK_SEQUENCER_SOCKET");

    if (path == nullptr || *path == 0)
        return -ENOENT;

    requestFd = connectTo (path);

    if (requestFd < 0)
    {
        const int error = requestFd;
        requestFd = -1;
        return error;
    }

    int pair[2];

    if (::socketpair (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
        return -errno;

    eventFd = pair[0];
    ::fcntl (eventFd, F_SETFL, ::fcntl (eventFd, F_GETFL) | O_NONBLOCK);

    // The broker learns the event socket from the hello itself, so the two can never be
    // paired up wrongly, however many clients connect at once.
    int result = sendRequest (Request::hello, nullptr, 0, nullptr, 0, pair[1]);
    ::close (pair[1]);

    Frame reply;

    if (result == 0)
        result = awaitReply (reply);

    if (result == 0)
        result = reply.code;

    if (result < 0)
    {
        close();
        return result;
    }

    id = result;
    return 0;
}

void Connection::close()
{
    if (requestFd >= 0 && id >= 0)
        request (Request::close, nullptr, 0);

    for (int* fd : { &requestFd, &eventFd, &silencerFd })
    {
        if (*fd >= 0)
            ::close (*fd);

        *fd = -1;
    }

    id = -1;
}

int Connection::request (Request op, const void* payload, std::size_t payloadSize,
                         const void* extra, std::size_t extraSize, void* reply, std::size_t replySize)
{
    const std::lock_guard<std::mutex> lock (requestLock);

    if (requestsBroken || requestFd < 0)
        return -ENODEV;

    if (payloadSize + extraSize > maxFramePayload)
        return -ENOMEM;

    Frame answer;
    int result = sendRequest (op, payload, payloadSize, extra, extraSize, -1);

    if (result == 0)
        result = awaitReply (answer);

    // Once a request failed half-way, the replies that follow could be matched to the wrong
    // requests: the handle stays broken.
    if (result < 0)
    {
        requestsBroken = true;
        return -ENODEV;
    }

    if (answer.code >= 0 && reply != nullptr)
    {
        if (answer.payload.size() != replySize)
            return -EPROTO;

        std::memcpy (reply, answer.payload.data(), replySize);
    }

    return answer.code;
}

int Connection::sendRequest (Request op, const void* payload, std::size_t payloadSize,
                             const void* extra, std::size_t extraSize, int passedFd)
{
    const FrameHeader header { (std::uint32_t) (payloadSize + extraSize), (std::int32_t) op };
    std::deque<iovec> pieces { { const_cast<FrameHeader*> (&header), sizeof (header) } };

    if (payloadSize > 0)
        pieces.push_back ({ const_cast<void*> (payload), payloadSize });

    if (extraSize > 0)
        pieces.push_back ({ const_cast<void*> (extra), extraSize });

    return sendAll (requestFd, std::move (pieces), passedFd, Clock::now() + replyTimeout);
}

int Connection::awaitReply (Frame& reply)
{
    const auto deadline = Clock::now() + replyTimeout;

    for (;;)
    {
        if (! replies.empty())
        {
            reply = std::move (replies.front());
            replies.pop_front();
            return 0;
        }

        if (replyReader.readAvailable (requestFd, replies, std::numeric_limits<std::size_t>::max())
              != FrameReader::Status::open)
            return -ENODEV;

        if (replies.empty())
            if (const int waited = waitFor (requestFd, POLLIN, deadline); waited < 0)
                return waited;
    }
}

int Connection::input (snd_seq_event_t** event)
{
    const std::lock_guard<std::mutex> lock (inputLock);

    if (event == nullptr)
        return -EINVAL;

    // The previous event's data stays valid until now.
    current = {};

    while (events.empty())
    {
        if (const int fetched = fetchEvents(); fetched < 0)
            return fetched;

        if (! events.empty())
            break;

        if (nonBlocking)
            return -EAGAIN;

        if (const int waited = waitFor (eventFd, POLLIN, Clock::time_point::max()); waited < 0)
            return waited;
    }

    current = std::move (events.front());
    events.pop_front();

    constexpr auto eventSize = sizeof (snd_seq_event_t);

    if (current.payload.size() < eventSize)
        return -EPROTO;

    std::memcpy (&currentEvent, current.payload.data(), eventSize);

    if (snd_seq_ev_is_variable (&currentEvent))
        currentEvent.data.ext.ptr = current.payload.data() + eventSize;

    *event = &currentEvent;
    return (int) events.size();
}

int Connection::pending (bool fetch)
{
    const std::lock_guard<std::mutex> lock (inputLock);

    if (fetch)
        fetchEvents();

    return (int) events.size();
}

int Connection::fetchEvents()
{
    if (inputGone || eventFd < 0)
        return -ENODEV;

    const auto status = eventReader.readAvailable (eventFd, events, inputReadAhead);

    if (status == FrameReader::Status::open)
        return 0;

    silenceEventDescriptor();
    inputGone = true;
    return events.empty() ? -ENODEV : 0;
}

void Connection::silenceEventDescriptor()
{
    // A closed socket stays readable for ever, and a poller such as JUCE's MIDI thread would
    // spin on it. The descriptor number must not change under the poller, so a quiet socket
    // takes its place instead.
    int pair[2];

    if (::socketpair (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
        return;

    ::dup3 (pair[0], eventFd, O_CLOEXEC);
    ::close (pair[0]);
    silencerFd = pair[1];
}

} // namespace torvesk::seq
