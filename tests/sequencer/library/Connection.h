#pragma once

#include "../wire/FrameReader.h"
#include "../wire/Protocol.h"

#include <alsa/asoundlib.h>

#include <atomic>
#include <deque>
#include <mutex>

namespace torvesk::seq
{

// One open sequencer handle: a request socket, on which each request waits for its reply, and
// an event socket, which only the broker writes to and whose descriptor is the handle's poll
// descriptor. Each side has its own lock, so a thread blocked on input never holds up another
// thread's request, and a MIDI thread can send from inside its event handling.
class Connection
{
public:
    Connection() = default;
    ~Connection();

    Connection (const Connection&) = delete;
    Connection& operator= (const Connection&) = delete;

    // Joins the broker named by TORVESK_SEQUENCER_SOCKET. 0, or a negative errno.
    int open();

    // Leaves the broker, which drops this client's ports and subscriptions before it answers.
    void close();

    // Sends a request (payload, then extra) and waits for its reply; `reply` receives the
    // reply's payload, which must be exactly replySize bytes. Returns the broker's result.
    int request (Request op, const void* payload, std::size_t payloadSize,
                 const void* extra = nullptr, std::size_t extraSize = 0,
                 void* reply = nullptr, std::size_t replySize = 0);

    int clientId() const noexcept           { return id; }
    int pollDescriptor() const noexcept     { return eventFd; }
    void setNonBlocking (bool shouldNotBlock) noexcept  { nonBlocking = shouldNotBlock; }

    // The next event, valid (with its variable-length data) until the next call.
    // Returns how many events are still buffered, -EAGAIN when none is there in non-blocking
    // mode, or -ENODEV once the broker has gone.
    int input (snd_seq_event_t** event);

    // Events buffered here; with fetch, after reading what the event socket holds.
    int pending (bool fetch);

private:
    int sendRequest (Request op, const void* payload, std::size_t payloadSize,
                     const void* extra, std::size_t extraSize, int passedFd);
    int awaitReply (Frame& reply);
    int fetchEvents();
    void silenceEventDescriptor();

    std::mutex requestLock;
    int requestFd = -1;
    FrameReader replyReader;
    std::deque<Frame> replies;
    bool requestsBroken = false;

    std::mutex inputLock;
    int eventFd = -1;
    int silencerFd = -1;
    FrameReader eventReader;
    std::deque<Frame> events;
    Frame current;
    snd_seq_event_t currentEvent {};
    bool inputGone = false;

    std::atomic<bool> nonBlocking { false };
    int id = -1;
};

} // namespace torvesk::seq
