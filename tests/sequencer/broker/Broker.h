#pragma once

#include "Card.h"
#include "Registry.h"
#include "../wire/FrameReader.h"
#include "../wire/OutputQueue.h"

#include <chrono>
#include <map>
#include <memory>
#include <set>
#include <sys/types.h>
#include <vector>

namespace torvesk::seq
{

// The stand-in kernel: one thread, one poll loop over every client's sockets and every card's
// wire. It never waits for a client: replies and events queue per client and go out as the
// sockets take them. A request the kernel would make its caller wait for (closing a card's
// output drains it first) keeps only that connection waiting; everything else goes on.
class Broker : private CardPortObserver
{
public:
    // listenFd: a listening, non-blocking Unix socket. stopFd: becomes readable when the broker
    // should end (a signalfd). parentToWatch: when positive, the broker also ends once that
    // process is no longer its parent, so a killed launcher does not leave it behind.
    Broker (int listenFd, int stopFd, pid_t parentToWatch);
    ~Broker() override;

    void run();

private:
    using Clock = std::chrono::steady_clock;

    enum class Kind
    {
        unknown,        // no first request yet
        sequencer,      // a sequencer client (hello)
        control,        // a control handle of one card
        rawMidi,        // one direction of a card's raw MIDI device
        handedOver      // its socket now belongs to a card as the wire to the device
    };

    struct Peer
    {
        int requestFd = -1;
        int eventFd = -1;
        pid_t pid = -1;
        std::uint64_t serial = 0;
        Kind kind = Kind::unknown;
        int clientId = -1;
        bool registered = false;
        bool closing = false;
        bool dead = false;
        FrameReader requestReader;
        std::deque<Frame> requests;
        std::vector<int> passedFds;
        OutputQueue replies;
        OutputQueue events;

        // control and raw MIDI handles
        int card = -1;
        bool cardGone = false;
        bool rawOutput = false;
        int wakeFd = -1;

        // A reply held back until these cards' outputs have drained and closed.
        std::set<int> awaitingRelease;
        int pendingResult = 0;

        // A raw drain waiting for its card's output buffer to empty.
        int drainingCard = -1;
        Clock::time_point drainDeadline {};

        bool isWaiting() const noexcept     { return ! awaitingRelease.empty() || drainingCard >= 0; }
    };

    void acceptPeers();
    void readFrom (Peer& peer, short requestEvents, short eventEvents);
    void handleRequests (Peer& peer);
    void handle (Peer& peer, Frame& frame);
    void handleHello (Peer& peer);
    void handleSequencerRequest (Peer& peer, Request request, Frame& frame);
    void handleOutput (Peer& sender, Frame& frame);
    int deliverEvent (snd_seq_event_t event, const OutputQueue::SharedBytes& payload,
                      const std::vector<Address>& receivers, bool fromUser);
    void reply (Peer& peer, int result, const void* payload = nullptr, std::size_t size = 0);
    void replyOnceDrained (Peer& peer, int result);
    void flushEvents (Peer& peer);
    void unregister (Peer& peer);
    void dropDeadPeers();

    // Cards
    void plugCard (Peer& peer, const Frame& frame);
    void handleCardQuery (Peer& peer, Request request, const Frame& frame);
    void openRawMidi (Peer& peer, const Frame& frame);
    void handleRawMidiRequest (Peer& peer, Request request, const Frame& frame);
    void releaseRawMidi (Peer& peer);
    void serviceCards (const std::map<int, short>& deviceEvents);
    void deliverFromCard (Card& card, std::vector<Card::BridgeEvent>& events);
    void finishDrains (Clock::time_point now);
    void outputReleased (int card);
    void unplug (int card);
    void wake (std::uint64_t serial);
    Card* findCard (int card);
    Clock::time_point nextDeadline() const;

    int cardPortOpening (int card, bool output, int pid) override;
    void cardPortClosed (int card, bool output) override;

    int listenFd;
    int stopFd;
    pid_t parentToWatch;
    Registry registry;
    std::vector<std::unique_ptr<Peer>> peers;
    std::map<int, Peer*> peersByClient;
    std::map<std::uint64_t, Peer*> peersBySerial;
    std::uint64_t nextSerial = 1;

    std::map<int, std::unique_ptr<Card>> cards;
    std::map<int, int> clientOfCard;
    std::vector<int> outputsStartedDraining;
};

} // namespace torvesk::seq
