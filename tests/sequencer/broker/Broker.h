#pragma once

#include "Registry.h"
#include "../wire/FrameReader.h"
#include "../wire/OutputQueue.h"

#include <map>
#include <memory>
#include <sys/types.h>
#include <vector>

namespace torvesk::seq
{

// The stand-in kernel: one thread, one poll loop over every client's sockets. It never waits
// for a client: replies and events queue per client and go out as the sockets take them.
class Broker
{
public:
    // listenFd: a listening, non-blocking Unix socket. stopFd: becomes readable when the broker
    // should end (a signalfd). parentToWatch: when positive, the broker also ends once that
    // process is no longer its parent, so a killed launcher does not leave it behind.
    Broker (int listenFd, int stopFd, pid_t parentToWatch);
    ~Broker();

    void run();

private:
    struct Peer
    {
        int requestFd = -1;
        int eventFd = -1;
        pid_t pid = -1;
        int clientId = -1;
        bool registered = false;
        bool closing = false;
        bool dead = false;
        FrameReader requestReader;
        std::deque<Frame> requests;
        std::vector<int> passedFds;
        OutputQueue replies;
        OutputQueue events;
    };

    void acceptPeers();
    void readFrom (Peer& peer, short requestEvents, short eventEvents);
    void handleRequests (Peer& peer);
    void handle (Peer& peer, Frame& frame);
    void handleHello (Peer& peer);
    void handleOutput (Peer& sender, Frame& frame);
    void reply (Peer& peer, int result, const void* payload = nullptr, std::size_t size = 0);
    void flushEvents (Peer& peer);
    void unregister (Peer& peer);
    void dropDeadPeers();

    int listenFd;
    int stopFd;
    pid_t parentToWatch;
    Registry registry;
    std::vector<std::unique_ptr<Peer>> peers;
    std::map<int, Peer*> peersByClient;
};

} // namespace torvesk::seq
