#include "Connection.h"
#include "SocketIo.h"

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
    // The broker answers at once; only a broker that hangs makes a request wait this long.
    constexpr auto replyTimeout = std::chrono::seconds (30);

    // How much one input call reads ahead, once it has a whole event.
    constexpr std::size_t inputReadAhead = 4 * 1024 * 1024;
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

    // As alsa-lib: the sequencer is read only when nothing is buffered here.
    if (fetch && events.empty())
        if (const int fetched = fetchEvents(); fetched == -ENOSPC)
            return fetched;

    return (int) events.size();
}

int Connection::fetchEvents()
{
    if (inputGone || eventFd < 0)
        return -ENODEV;

    const auto status = eventReader.readAvailable (eventFd, events, inputReadAhead);

    // An overflow since the last read: like the kernel's read, this one fails with ENOSPC and
    // everything that waited is gone. What an earlier read took stays, as in alsa-lib's buffer.
    for (auto& frame : events)
    {
        if (frame.code == -ENOSPC)
        {
            events.clear();
            return -ENOSPC;
        }
    }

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
