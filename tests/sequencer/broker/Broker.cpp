#include "Broker.h"

#include <alsa/asoundlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <utility>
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

    // A user client's input FIFO is a pool of SNDRV_SEQ_DEFAULT_CLIENT_EVENTS cells, and an event's
    // variable data takes one more cell per event's size of it; the kernel refuses an event that
    // would need the whole pool (snd_seq_event_dup: ncells >= pool->total_elements) and tells the
    // sender ENOMEM. So 5,572 bytes of data are the most one event brings a user client.
    constexpr std::size_t userInputPoolCells = 200;

    bool fitsAUserClientsPool (const snd_seq_event_t& event, std::size_t dataSize)
    {
        if (snd_seq_ev_length_type (&event) != SND_SEQ_EVENT_LENGTH_VARIABLE)
            return true;

        const auto cells = (dataSize + sizeof (snd_seq_event_t) - 1) / sizeof (snd_seq_event_t);
        return cells < userInputPoolCells;
    }

    constexpr auto parentCheckInterval = std::chrono::milliseconds (500);

    constexpr int cardLimit = 32;           // the kernel's SNDRV_CARDS
    constexpr std::size_t maxReadAtOnce = 64 * 1024;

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

    bool isSequencerRequest (Request request)
    {
        return request >= Request::setClientName && request <= Request::unsubscribe;
    }
}

Broker::Broker (int listenFdToUse, int stopFdToUse, pid_t parent)
    : listenFd (listenFdToUse), stopFd (stopFdToUse), parentToWatch (parent)
{
    registry.setCardPortObserver (this);
}

Broker::~Broker()
{
    registry.setCardPortObserver (nullptr);

    for (auto& peer : peers)
        for (int fd : { peer->requestFd, peer->eventFd, peer->wakeFd })
            if (fd >= 0)
                ::close (fd);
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

        const auto firstCardFd = fds.size();
        std::vector<int> polledCards;

        for (auto& [number, card] : cards)
        {
            fds.push_back ({ card->deviceFd(), (short) ((card->wantsDeviceReadable() ? POLLIN : 0)
                                                        | (card->wantsDeviceWritable() ? POLLOUT : 0)), 0 });
            polledCards.push_back (number);
        }

        auto deadline = nextDeadline();

        if (parentToWatch > 0)
            deadline = std::min (deadline, Clock::now() + parentCheckInterval);

        timespec timeout {};
        timespec* timeoutPointer = nullptr;

        if (deadline != Clock::time_point::max())
        {
            const auto wait = std::max (Clock::duration::zero(), deadline - Clock::now());
            const auto nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds> (wait).count();
            timeout.tv_sec = (time_t) (nanoseconds / 1000000000);
            timeout.tv_nsec = (long) (nanoseconds % 1000000000);
            timeoutPointer = &timeout;
        }

        const auto ready = ::ppoll (fds.data(), fds.size(), timeoutPointer, nullptr);

        if (ready < 0 && errno != EINTR)
            return;

        if (parentToWatch > 0 && ::getppid() != parentToWatch)
            return;

        if (ready > 0 && fds[0].revents != 0)
            return;

        // First everything that arrived, so that a client which has gone is gone before any
        // request from this same turn is answered: a listing made after a kill never shows it.
        if (ready > 0)
            for (std::size_t i = 0; i < peers.size(); ++i)
                readFrom (*peers[i], fds[2 + 2 * i].revents, fds[2 + 2 * i + 1].revents);

        dropDeadPeers();

        for (std::size_t i = 0; i < peers.size(); ++i)
            handleRequests (*peers[i]);

        std::map<int, short> deviceEvents;

        for (std::size_t i = 0; i < polledCards.size(); ++i)
            deviceEvents[polledCards[i]] = fds[firstCardFd + i].revents;

        serviceCards (deviceEvents);
        finishDrains (Clock::now());
        dropDeadPeers();

        if (ready > 0 && fds[1].revents != 0)
            acceptPeers();
    }
}

Broker::Clock::time_point Broker::nextDeadline() const
{
    auto deadline = Clock::time_point::max();

    for (auto& [number, card] : cards)
        deadline = std::min (deadline, card->nextDeadline());

    for (auto& peer : peers)
        if (peer->drainingCard >= 0)
            deadline = std::min (deadline, peer->drainDeadline);

    return deadline;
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
        peer->serial = nextSerial++;

        ucred credentials {};
        socklen_t length = sizeof (credentials);

        if (::getsockopt (fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) == 0)
            peer->pid = credentials.pid;

        peersBySerial[peer->serial] = peer.get();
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
    while (! peer.requests.empty() && ! peer.dead && ! peer.closing && ! peer.isWaiting()
           && peer.kind != Kind::handedOver)
    {
        auto frame = std::move (peer.requests.front());
        peer.requests.pop_front();
        handle (peer, frame);
    }

    if (peer.isWaiting())
        return;     // a descriptor passed with a later request stays for it

    for (auto fd : peer.passedFds)
        ::close (fd);

    peer.passedFds.clear();
}

void Broker::handle (Peer& peer, Frame& frame)
{
    const auto request = (Request) frame.code;

    if (request == Request::cardNext || request == Request::cardMidiProc)
        return handleCardQuery (peer, request, frame);

    if (peer.kind == Kind::unknown)
    {
        switch (request)
        {
            case Request::hello:        return handleHello (peer);
            case Request::plugCard:     return plugCard (peer, frame);
            case Request::rawOpen:      return openRawMidi (peer, frame);
            case Request::controlOpen:
                if (auto* select = payloadAs<CardPayload> (frame); select != nullptr && findCard (select->card) != nullptr)
                {
                    peer.kind = Kind::control;
                    peer.card = select->card;
                    return reply (peer, 0);
                }
                return reply (peer, -ENOENT);
            default:
                peer.dead = true;
                return;
        }
    }

    if (peer.kind == Kind::sequencer && isSequencerRequest (request))
        return handleSequencerRequest (peer, request, frame);

    if (peer.kind == Kind::control && (request == Request::cardInfo || request == Request::rawMidiNextDevice
                                       || request == Request::rawMidiInfo))
        return handleCardQuery (peer, request, frame);

    if (peer.kind == Kind::rawMidi && request > Request::rawOpen && request <= Request::rawClose)
        return handleRawMidiRequest (peer, request, frame);

    reply (peer, -EINVAL);
}

void Broker::handleSequencerRequest (Peer& peer, Request request, Frame& frame)
{
    const int client = peer.clientId;

    if (! peer.registered)
        return reply (peer, -ENODEV);

    outputsStartedDraining.clear();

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

        // Losing the last subscription to a card's port drains the card's output before the
        // kernel answers; so do these.
        case Request::deletePort:
            if (auto* port = payloadAs<PortPayload> (frame))
                return replyOnceDrained (peer, registry.deletePort (client, port->port));
            break;

        case Request::subscribe:
            if (auto* pair = payloadAs<SubscribePayload> (frame))
                return reply (peer, registry.subscribe (client, { pair->sender.client, pair->sender.port },
                                                                { pair->dest.client, pair->dest.port }));
            break;

        case Request::unsubscribe:
            if (auto* pair = payloadAs<SubscribePayload> (frame))
                return replyOnceDrained (peer, registry.unsubscribe (client, { pair->sender.client, pair->sender.port },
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
            replyOnceDrained (peer, 0);
            peer.closing = true;
            return;

        default:
            break;
    }

    reply (peer, -EINVAL);
}

void Broker::handleHello (Peer& peer)
{
    if (peer.passedFds.size() != 1)
    {
        peer.dead = true;
        return;
    }

    peer.eventFd = peer.passedFds.front();
    peer.passedFds.clear();
    setNonBlocking (peer.eventFd);
    peer.kind = Kind::sequencer;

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
    const int firstError = deliverEvent (event, bytes, receivers, true);
    reply (sender, firstError != 0 ? firstError : (int) (eventSize + dataSize));
}

int Broker::deliverEvent (snd_seq_event_t event, const OutputQueue::SharedBytes& payload,
                          const std::vector<Address>& receivers, bool fromUser)
{
    constexpr auto eventSize = sizeof (snd_seq_event_t);
    const auto dataSize = payload->size() - eventSize;
    int firstError = 0;

    for (auto& receiver : receivers)
    {
        event.dest.client = (unsigned char) receiver.client;
        event.dest.port = (unsigned char) receiver.port;

        // A card's port hands the event to the bridge, which turns it into bytes on the wire.
        if (const int cardNumber = registry.cardOf (receiver.client); cardNumber >= 0)
        {
            if (auto* card = findCard (cardNumber))
                if (const int result = card->deliverToBridge (event, payload->data() + eventSize, dataSize, fromUser); result < 0)
                    firstError = firstError != 0 ? firstError : result;

            continue;
        }

        // The system client takes what it is sent and does nothing with it.
        if (registry.isKernelClient (receiver.client))
            continue;

        auto found = peersByClient.find (receiver.client);

        if (found == peersByClient.end() || found->second->dead)
            continue;

        auto& peer = *found->second;

        if (! fitsAUserClientsPool (event, dataSize) || peer.events.queuedBytes() > maxQueuedEventBytes)
        {
            firstError = firstError != 0 ? firstError : -ENOMEM;

            // The kernel counts the overflow in the receiver's input; its next read fails with
            // ENOSPC and empties the input. The mark tells the receiver's library where.
            const FrameHeader overflow { 0, -ENOSPC };
            std::vector<std::uint8_t> mark (sizeof (overflow));
            std::memcpy (mark.data(), &overflow, sizeof (overflow));
            peer.events.append (std::move (mark));
            flushEvents (peer);
            continue;
        }

        const FrameHeader header { (std::uint32_t) (eventSize + dataSize), 0 };
        std::vector<std::uint8_t> head (sizeof (header) + eventSize);
        std::memcpy (head.data(), &header, sizeof (header));
        std::memcpy (head.data() + sizeof (header), &event, eventSize);

        peer.events.append (std::move (head));
        peer.events.append (payload, eventSize, eventSize + dataSize);
        flushEvents (peer);
    }

    return firstError;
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

void Broker::replyOnceDrained (Peer& peer, int result)
{
    for (int card : outputsStartedDraining)
        if (auto* found = findCard (card); found != nullptr && found->holder (true) == Card::Holder::draining)
            peer.awaitingRelease.insert (card);

    outputsStartedDraining.clear();

    if (peer.awaitingRelease.empty())
        reply (peer, result);
    else
        peer.pendingResult = result;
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

        // A process that dies holding a card's output leaves it draining, as the kernel's
        // release does; its subscriptions go the same way.
        unregister (*peer);
        releaseRawMidi (*peer);

        for (int fd : { peer->requestFd, peer->eventFd, peer->wakeFd })
            if (fd >= 0)
                ::close (fd);

        for (auto fd : peer->passedFds)
            ::close (fd);

        peersBySerial.erase (peer->serial);
    }

    peers.erase (std::remove_if (peers.begin(), peers.end(), [] (const auto& peer) { return peer->dead; }),
                 peers.end());
}

//==============================================================================
Card* Broker::findCard (int card)
{
    auto found = cards.find (card);
    return found != cards.end() ? found->second.get() : nullptr;
}

void Broker::plugCard (Peer& peer, const Frame& frame)
{
    const auto* plug = payloadAs<PlugCardPayload> (frame);
    const auto name = plug != nullptr ? nameFrom (plug->name) : std::string();

    if (plug == nullptr || name.empty() || name.size() >= (std::size_t) nameCapacity || plug->bytesPerSecond == 0)
        return reply (peer, -EINVAL);

    int number = 0;

    while (number < cardLimit && cards.count (number) != 0)
        ++number;

    if (number == cardLimit)
        return reply (peer, -ENODEV);

    // The kernel's bridge names its client after the card's short name.
    const int client = registry.addCardClient (number, Card::shortNameOf (name), Card::portNameOf (name));

    if (client < 0)
        return reply (peer, client);

    reply (peer, number);

    // From here on the connection is the wire: the card owns the socket.
    cards[number] = std::make_unique<Card> (number, name, plug->bytesPerSecond, std::exchange (peer.requestFd, -1));
    clientOfCard[number] = client;
    peer.kind = Kind::handedOver;
    peer.dead = true;
}

void Broker::handleCardQuery (Peer& peer, Request request, const Frame& frame)
{
    switch (request)
    {
        case Request::cardNext:
            if (auto* start = payloadAs<CardPayload> (frame))
            {
                auto next = cards.upper_bound (start->card < 0 ? -1 : start->card);
                const CardPayload answer { next != cards.end() ? next->first : -1, 0 };
                return reply (peer, 0, &answer, sizeof (answer));
            }
            break;

        case Request::cardMidiProc:
            if (auto* select = payloadAs<CardPayload> (frame))
            {
                auto* card = findCard (select->card);

                // The card has device 0 only.
                if (card == nullptr || select->device != 0)
                    return reply (peer, -ENOENT);

                const auto text = card->midiProcText();
                return reply (peer, 0, text.data(), text.size());
            }
            break;

        case Request::cardInfo:
            if (auto* card = findCard (peer.card))
            {
                const auto info = card->cardInfo();
                return reply (peer, 0, &info, sizeof (info));
            }
            return reply (peer, -ENODEV);

        case Request::rawMidiNextDevice:
            if (auto* start = payloadAs<CardPayload> (frame))
            {
                if (findCard (peer.card) == nullptr)
                    return reply (peer, -ENODEV);

                // The card has device 0 only.
                const CardPayload answer { peer.card, start->device < 0 ? 0 : -1 };
                return reply (peer, 0, &answer, sizeof (answer));
            }
            break;

        case Request::rawMidiInfo:
            if (auto* select = payloadAs<RawMidiSelectPayload> (frame))
            {
                auto* card = findCard (peer.card);

                if (card == nullptr)
                    return reply (peer, -ENODEV);

                if (select->device != 0 || select->subdevice != 0)
                    return reply (peer, -ENXIO);

                if (select->stream != SND_RAWMIDI_STREAM_OUTPUT && select->stream != SND_RAWMIDI_STREAM_INPUT)
                    return reply (peer, -EINVAL);

                const auto info = card->rawMidiInfo (select->stream == SND_RAWMIDI_STREAM_OUTPUT);
                return reply (peer, 0, &info, sizeof (info));
            }
            break;

        default:
            break;
    }

    reply (peer, -EINVAL);
}

void Broker::openRawMidi (Peer& peer, const Frame& frame)
{
    const auto* open = payloadAs<RawOpenPayload> (frame);

    if (open == nullptr || peer.passedFds.size() != 1)
        return reply (peer, -EINVAL);

    const auto& select = open->select;
    auto* card = findCard (select.card);

    // No card, or no such device on it: the device file is not there.
    if (card == nullptr || select.device != 0)
        return reply (peer, -ENOENT);

    if (select.subdevice != -1 && select.subdevice != 0)
        return reply (peer, -ENODEV);

    if (select.stream != SND_RAWMIDI_STREAM_OUTPUT && select.stream != SND_RAWMIDI_STREAM_INPUT)
        return reply (peer, -EINVAL);

    const bool output = select.stream == SND_RAWMIDI_STREAM_OUTPUT;

    if (const int refused = card->openRaw (output, peer.serial, peer.pid); refused < 0)
        return reply (peer, refused);

    peer.kind = Kind::rawMidi;
    peer.card = select.card;
    peer.rawOutput = output;
    peer.wakeFd = peer.passedFds.front();
    peer.passedFds.clear();
    setNonBlocking (peer.wakeFd);
    reply (peer, 0);
}

void Broker::handleRawMidiRequest (Peer& peer, Request request, const Frame& frame)
{
    auto* card = peer.cardGone ? nullptr : findCard (peer.card);
    const bool output = peer.rawOutput;

    if (request == Request::rawClose)
    {
        releaseRawMidi (peer);
        outputsStartedDraining.clear();

        if (card != nullptr && output && card->holder (true) == Card::Holder::draining)
            outputsStartedDraining.push_back (peer.card);

        replyOnceDrained (peer, 0);
        peer.closing = true;
        return;
    }

    if (card == nullptr || card->holder (output) != Card::Holder::raw || card->rawHandle (output) != peer.serial)
        return reply (peer, -ENODEV);

    switch (request)
    {
        case Request::rawWrite:
            if (! output)
                return reply (peer, -EIO);

            return reply (peer, (int) card->writeRaw (frame.payload.data(), frame.payload.size()));

        case Request::rawRead:
            if (auto* read = payloadAs<RawReadPayload> (frame))
            {
                if (output)
                    return reply (peer, -EIO);

                const auto bytes = card->readRaw (std::min<std::size_t> (read->maxBytes, maxReadAtOnce));
                return reply (peer, (int) bytes.size(), bytes.data(), bytes.size());
            }
            break;

        case Request::rawStatus:
        {
            RawStatusPayload status {};
            status.avail = output ? card->outputRoom() : card->inputAvailable();
            status.xruns = output ? 0 : card->takeInputXruns();
            status.bufferSize = output ? card->outputBufferSize() : card->inputBufferSize();
            return reply (peer, 0, &status, sizeof (status));
        }

        case Request::rawDrop:
            if (! output)
                return reply (peer, -EINVAL);

            card->dropOutput();
            return reply (peer, 0);

        case Request::rawDrain:
            if (! output)
            {
                card->dropInput();
                return reply (peer, 0);
            }

            if (card->outputIsEmpty())
                return reply (peer, 0);

            peer.drainingCard = peer.card;
            peer.drainDeadline = Clock::now() + Card::drainTimeout;
            return;

        case Request::rawParams:
            if (auto* params = payloadAs<RawParamsPayload> (frame))
                return reply (peer, card->setBufferSize (output, (std::size_t) params->bufferSize));
            break;

        case Request::rawInfo:
        {
            const auto info = card->rawMidiInfo (output);
            return reply (peer, 0, &info, sizeof (info));
        }

        default:
            break;
    }

    reply (peer, -EINVAL);
}

void Broker::releaseRawMidi (Peer& peer)
{
    if (peer.kind != Kind::rawMidi || peer.cardGone)
        return;

    auto* card = findCard (peer.card);

    // Only the direction this handle still holds: after its close another opener may have it.
    if (card != nullptr && card->holder (peer.rawOutput) == Card::Holder::raw && card->rawHandle (peer.rawOutput) == peer.serial)
        card->close (peer.rawOutput);

    peer.cardGone = true;
}

void Broker::serviceCards (const std::map<int, short>& deviceEvents)
{
    std::vector<int> numbers;

    for (auto& entry : cards)
        numbers.push_back (entry.first);

    for (int number : numbers)
    {
        auto* card = findCard (number);

        if (card == nullptr)
            continue;

        auto found = deviceEvents.find (number);
        auto happenings = card->service (Clock::now(), found != deviceEvents.end() ? found->second : 0);

        if (happenings.unplugged)
        {
            unplug (number);
            continue;
        }

        if (happenings.outputMoved && card->holder (true) == Card::Holder::raw)
            wake (card->rawHandle (true));

        if (happenings.inputArrived && card->holder (false) == Card::Holder::raw)
            wake (card->rawHandle (false));

        if (! happenings.events.empty())
            deliverFromCard (*card, happenings.events);

        if (happenings.outputReleased)
            outputReleased (number);
    }
}

void Broker::deliverFromCard (Card& card, std::vector<Card::BridgeEvent>& events)
{
    const int client = clientOfCard[card.number()];
    const Address port { client, 0 };
    const auto receivers = registry.subscribersOf (port);

    for (auto& piece : events)
    {
        auto& event = piece.event;
        event.source.client = (unsigned char) client;
        event.source.port = 0;
        event.dest.client = SND_SEQ_ADDRESS_SUBSCRIBERS;
        event.queue = SND_SEQ_QUEUE_DIRECT;

        std::vector<std::uint8_t> payload (sizeof (event) + piece.data.size());
        std::memcpy (payload.data(), &event, sizeof (event));

        if (! piece.data.empty())
            std::memcpy (payload.data() + sizeof (event), piece.data.data(), piece.data.size());

        deliverEvent (event, std::make_shared<const std::vector<std::uint8_t>> (std::move (payload)), receivers, false);
    }
}

void Broker::finishDrains (Clock::time_point now)
{
    for (auto& peer : peers)
    {
        if (peer->drainingCard < 0)
            continue;

        auto* card = peer->cardGone ? nullptr : findCard (peer->drainingCard);
        int result = 1;

        if (card == nullptr)
            result = -ENODEV;
        else if (card->outputIsEmpty())
            result = 0;
        else if (now >= peer->drainDeadline)
        {
            // The kernel gives up after ten seconds and throws the rest away.
            card->dropOutput();
            result = -EIO;
        }

        if (result <= 0)
        {
            peer->drainingCard = -1;
            reply (*peer, result);
        }
    }
}

void Broker::outputReleased (int card)
{
    for (auto& peer : peers)
    {
        if (peer->awaitingRelease.erase (card) != 0 && peer->awaitingRelease.empty())
            reply (*peer, peer->pendingResult);
    }
}

void Broker::unplug (int number)
{
    auto found = cards.find (number);

    if (found == cards.end())
        return;

    // Out of the table first, so that the subscriptions going with the client do not reach it.
    auto card = std::move (found->second);
    cards.erase (found);

    registry.removeClient (clientOfCard[number]);
    clientOfCard.erase (number);

    for (auto& peer : peers)
    {
        if ((peer->kind == Kind::rawMidi || peer->kind == Kind::control) && peer->card == number)
        {
            peer->cardGone = true;
            wake (peer->serial);
        }
    }

    outputReleased (number);
}

void Broker::wake (std::uint64_t serial)
{
    auto found = peersBySerial.find (serial);

    if (found == peersBySerial.end() || found->second->wakeFd < 0)
        return;

    // One byte says "look again"; a full socket already says so.
    const char byte = 1;
    (void) ::send (found->second->wakeFd, &byte, 1, MSG_DONTWAIT | MSG_NOSIGNAL);
}

//==============================================================================
int Broker::cardPortOpening (int card, bool output, int pid)
{
    auto* found = findCard (card);
    return found != nullptr ? found->openBridge (output, pid) : -ENODEV;
}

void Broker::cardPortClosed (int card, bool output)
{
    auto* found = findCard (card);

    if (found == nullptr || found->holder (output) != Card::Holder::bridge)
        return;

    found->close (output);

    if (output)
        outputsStartedDraining.push_back (card);
}

} // namespace torvesk::seq
