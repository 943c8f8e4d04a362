#pragma once

#include "../wire/FrameReader.h"
#include "../wire/Protocol.h"

#include <chrono>
#include <deque>
#include <mutex>

namespace torvesk::seq
{

// One connection to the broker for a handle that is not a sequencer client (a raw MIDI or
// control handle, or a one-off query): requests, each answered by one reply, in order.
class BrokerChannel
{
public:
    BrokerChannel() = default;
    ~BrokerChannel();

    BrokerChannel (const BrokerChannel&) = delete;
    BrokerChannel& operator= (const BrokerChannel&) = delete;

    // 0, or a negative errno (-ENOENT when no broker is named).
    int open();
    void close();

    // Sends a request and waits for its reply. Returns the reply's code; -ENODEV once the
    // broker has gone (or a request failed half-way, after which the channel stays broken).
    // `passedFd` travels with the request (SCM_RIGHTS) when not -1.
    int request (Request op, const void* payload, std::size_t size, Frame* reply = nullptr, int passedFd = -1,
                 std::chrono::seconds timeout = std::chrono::seconds (30));

    // Readable, with nothing asked, only once the broker has closed the connection.
    int descriptor() const noexcept     { return fd; }

private:
    std::mutex lock;
    int fd = -1;
    FrameReader reader;
    std::deque<Frame> replies;
    bool broken = false;
};

} // namespace torvesk::seq
