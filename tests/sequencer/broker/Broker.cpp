#include "Broker.h"

#include <alsa/asoundlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace torvesk::seq
{

namespace
{
    // Per loop turn, a client's requests get this many bytes before the others have their say.
    constexpr std::size_t readBudget = 1024 * 1024;

    // A receiver that never reads must not eat the machine: past this, its events are dropped
    // and the sender is told, as the kernel does when a client's input pool overflows.
    constexpr std::size_t maxQueuedEventBytes = 512u * 1024u * 1024u;

    constexpr int parentCheckIntervalMs = 500;

    void setNonBlocking (int fd)
    {
        ::fcntl (fd, F_SETFL, ::fcntl (fd, F_GETFL) | O_NONBLOCK);
    }

    template <typename Payload>
    const Payload* payloadAs (const Frame& frame)
    {
        return frame.payload.size() == sizeof (Payload) ? reinterpret_cast<const Payload*> (frame.payload.data())
                                                        : nullptr;
    }

    template <std::size_t size>
    std::string nameFrom (const char (&name)[size])
    {
        return std::string (name, ::strnlen (name, size));
    }
}

Broker::Broker (int listenFdToUse, int stopFdToUse, pid_t parent)
    : listenFd (listenFdToUse), stopFd (stopFdToUse), parentToWatch (parent)
{
}

Broker::~Broker()
{
    for (auto& peer : peers)
    {
        ::close (peer->requestFd);

        if (peer->eventFd >= 0)
            ::close (peer->eventFd);
    }
}

void Broker::run()
{
    for (;;)
    {
        std::vector<pollfd> fds { { stopFd, POLLIN, 0 }, { listenFd, POLLIN, 0 } };

        for (auto& peer : peers)
        {
            fds.push_back ({ peer->requestFd, (short) (POLLIN | (peer->replies.isEmpty() ? 0 : POLLOUT)), 0 });
            fds.push_back ({ peer->eventFd, (short) (POLLIN | (peer->events.isEmpty() ? 0 : POLLOUT)), 0 });
        }

        const auto ready = ::poll (fds.data(), fds.size(), parentToWatch > 0 ? parentCheckIntervalMs : -1);

        if (ready < 0 && errno != EINTR)
            return;

        if (parentToWatch > 0 && ::getppid() != parentToWatch)
            return;

        if (ready <= 0)
            continue;

        if (fds[0].revents != 0)
            return;

        // First everything that arrived, so that a client which has gone is gone before any
        // request from this same turn is answered: a listing made after a kill never shows it.
        for (std::size_t i = 0; i < peers.size(); ++i)
            readFrom (*peers[i], fds[2 + 2 * i].revents, fds[2 + 2 * i + 1].revents);

        dropDeadPeers();

        for (std::size_t i = 0; i < peers.size(); ++i)
            handleRequests (*peers[i]);

        dropDeadPeers();

        if (fds[1].revents != 0)
            acceptPeers();
    }
}

void Broker::acceptPeers()
{
    for (;;)
    {
        const int fd = ::accept4 (listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);

        if (fd < 0)
            return;

        auto peer = std::make_unique<Peer>();
        peer->requestFd = fd;

        ucred credentials {};
        socklen_t length = sizeof (credentials);

        if (::getsockopt (fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) == 0)
            peer->pid = credentials.pid;

        peers.push_back (std::move (peer));
    }
}

void Broker::readFrom (Peer& peer, short requestEvents, short eventEvents)
{
    if (requestEvents & (POLLIN | POLLHUP | POLLERR))
    {
        const auto status = peer.requestReader.readAvailable (peer.requestFd, peer.requests, readBudget, &peer.passedFds);

        if (status != FrameReader::Status::open)
            peer.dead = true;
    }

    if ((requestEvents & POLLOUT) && peer.replies.flush (peer.requestFd) == OutputQueue::Status::failed)
        peer.dead = true;

    if (peer.eventFd < 0)
        return;

    // Clients never write on their event socket: it turns readable only when they close it.
    if (eventEvents & (POLLHUP | POLLERR))
    {
        peer.dead = true;
    }
    else if (eventEvents & POLLIN)
    {
        char discard[256];
        const auto received = ::recv (peer.eventFd, discard, sizeof (discard), MSG_DONTWAIT);

        if (received == 0 || (received < 0 && errno != EAGAIN && errno != EINTR))
            peer.dead = true;
    }

    if ((eventEvents & POLLOUT) && ! peer.dead)
        flushEvents (peer);
}

void Broker::handleRequests (Peer& peer)
{
    while (! peer.requests.empty() && ! peer.dead && ! peer.closing)
    {
        auto frame = std::move (peer.requests.front());
        peer.requests.pop_front();
        handle (peer, frame);
    }

    for (auto fd : peer.passedFds)
        ::close (fd);

    peer.passedFds.clear();
}

void Broker::handle (Peer& peer, Frame& frame)
{
    const auto request = (Request) frame.code;

    if (request == Request::hello)
        return handleHello (peer);

    if (! peer.registered)
    {
        peer.dead = true;
        return;
    }

    const int client = peer.clientId;

    switch (request)
    {
        case Request::setClientName:
            if (auto* name = payloadAs<NamePayload> (frame))
                return reply (peer, registry.setClientName (client, nameFrom (name->name)));
            break;

        case Request::createPort:
            if (auto* port = payloadAs<CreatePortPayload> (frame))
                return reply (peer, registry.createPort (client, nameFrom (port->name), port->capability, port->type));
            break;

        case Request::deletePort:
            if (auto* port = payloadAs<PortPayload> (frame))
                return reply (peer, registry.deletePort (client, port->port));
            break;

        case Request::subscribe:
            if (auto* pair = payloadAs<SubscribePayload> (frame))
                return reply (peer, registry.subscribe (client, { pair->sender.client, pair->sender.port },
                                                                { pair->dest.client, pair->dest.port }));
            break;

        case Request::output:
            return handleOutput (peer, frame);

        case Request::systemInfo:
        {
            const auto info = registry.systemInfo();
            return reply (peer, 0, &info, sizeof (info));
        }

        case Request::queryNextClient:
            if (auto* start = payloadAs<AddressPayload> (frame))
            {
                if (auto info = registry.nextClient (start->client))
                    return reply (peer, 0, &*info, sizeof (*info));

                return reply (peer, -ENOENT);
            }
            break;

        case Request::queryNextPort:
            if (auto* start = payloadAs<AddressPayload> (frame))
            {
                if (auto info = registry.nextPort (start->client, start->port))
                    return reply (peer, 0, &*info, sizeof (*info));

                return reply (peer, -ENOENT);
            }
            break;

        case Request::close:
            // Gone from every listing before snd_seq_close returns, as with the kernel.
            unregister (peer);
            reply (peer, 0);
            peer.closing = true;
            return;

        case Request::hello:
            break;
    }

    reply (peer, -EINVAL);
}

void Broker::handleHello (Peer& peer)
{
    if (peer.registered || peer.passedFds.size() != 1)
    {
        peer.dead = true;
        return;
    }

    peer.eventFd = peer.passedFds.front();
    peer.passedFds.clear();
    setNonBlocking (peer.eventFd);

    const int id = registry.addUserClient (peer.pid);

    if (id < 0)
    {
        reply (peer, id);
        peer.closing = true;
        return;
    }

    peer.clientId = id;
    peer.registered = true;
    peersByClient[id] = &peer;
    reply (peer, id);
}

void Broker::handleOutput (Peer& sender, Frame& frame)
{
    constexpr auto eventSize = sizeof (snd_seq_event_t);

    if (frame.payload.size() < eventSize)
        return reply (sender, -EINVAL);

    snd_seq_event_t event;
    std::memcpy (&event, frame.payload.data(), eventSize);

    const auto dataSize = frame.payload.size() - eventSize;
    const bool variable = snd_seq_ev_length_type (&event) != SND_SEQ_EVENT_LENGTH_FIXED;

    if (variable ? dataSize != event.data.ext.len : dataSize != 0)
        return reply (sender, -EINVAL);

    if (variable)
        event.flags = (unsigned char) ((event.flags & ~SND_SEQ_EVENT_LENGTH_MASK) | SND_SEQ_EVENT_LENGTH_VARIABLE);

    // Whatever the sender wrote there, the event comes from the client that sent it.
    event.source.client = (unsigned char) sender.clientId;
    const Address source { sender.clientId, event.source.port };

    std::vector<Address> receivers;

    if (event.dest.client == SND_SEQ_ADDRESS_SUBSCRIBERS)
    {
        if (registry.hasPort (source))
            receivers = registry.subscribersOf (source);
    }
    else
    {
        const Address dest { event.dest.client, event.dest.port };

        if (! registry.hasPort (dest))
            return reply (sender, -ENOENT);

        receivers.push_back (dest);
    }

    const auto bytes = std::make_shared<const std::vector<std::uint8_t>> (std::move (frame.payload));
    int firstError = 0;

    for (auto& receiver : receivers)
    {
        // The system client takes what it is sent and does nothing with it.
        if (registry.isKernelClient (receiver.client))
            continue;

        auto found = peersByClient.find (receiver.client);

        if (found == peersByClient.end() || found->second->dead)
            continue;

        auto& peer = *found->second;

        if (peer.events.queuedBytes() > maxQueuedEventBytes)
        {
            firstError = firstError != 0 ? firstError : -ENOMEM;
            continue;
        }

        event.dest.client = (unsigned char) receiver.client;
        event.dest.port = (unsigned char) receiver.port;

        const FrameHeader header { (std::uint32_t) (eventSize + dataSize), 0 };
        std::vector<std::uint8_t> head (sizeof (header) + eventSize);
        std::memcpy (head.data(), &header, sizeof (header));
        std::memcpy (head.data() + sizeof (header), &event, eventSize);

        peer.events.append (std::move (head));
        peer.events.append (bytes, eventSize, eventSize + dataSize);
        flushEvents (peer);
    }

    reply (sender, firstError != 0 ? firstError : (int) (eventSize + dataSize));
}

void Broker::reply (Peer& peer, int result, const void* payload, std::size_t size)
{
    const FrameHeader header { (std::uint32_t) size, result };
    std::vector<std::uint8_t> bytes (sizeof (header) + size);
    std::memcpy (bytes.data(), &header, sizeof (header));

    if (size > 0)
        std::memcpy (bytes.data() + sizeof (header), payload, size);

    peer.replies.append (std::move (bytes));

    if (peer.replies.flush (peer.requestFd) == OutputQueue::Status::failed)
        peer.dead = true;
}

void Broker::flushEvents (Peer& peer)
{
    if (peer.events.flush (peer.eventFd) == OutputQueue::Status::failed)
        peer.dead = true;
}

void Broker::unregister (Peer& peer)
{
    if (! peer.registered)
        return;

    registry.removeClient (peer.clientId);
    peersByClient.erase (peer.clientId);
    peer.registered = false;
}

void Broker::dropDeadPeers()
{
    for (auto& peer : peers)
    {
        if (! peer->dead)
            continue;

        unregister (*peer);
        ::close (peer->requestFd);

        if (peer->eventFd >= 0)
            ::close (peer->eventFd);

        for (auto fd : peer->passedFds)
            ::close (fd);
    }

    peers.erase (std::remove_if (peers.begin(), peers.end(), [] (const auto& peer) { return peer->dead; }),
                 peers.end());
}

} // namespace torvesk::seq
