// libasound's raw MIDI calls, answered by the broker's cards instead of the kernel. Each handle
// has a connection of its own to the broker, so a call that blocks holds up no other handle,
// thread or sequencer client. The structs libasound fills through plain accessors
// (snd_rawmidi_info_t, _status_t, _params_t) are written in the kernel's layout, so those
// accessors stay libasound's; everything that takes a snd_rawmidi_t is here.

// The library is built with hidden visibility; the API's declarations, seen here first, are
// what make these definitions public.
#pragma GCC visibility push(default)
#include <alsa/asoundlib.h>
#pragma GCC visibility pop

#include "BrokerChannel.h"
#include "HardwareName.h"
#include "SocketIo.h"
#include "../wire/CardRecords.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <new>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

struct _snd_rawmidi
{
    torvesk::seq::BrokerChannel channel;
    std::string name;
    bool output = false;
    std::atomic<bool> nonBlocking { false };
    std::size_t bufferSize = 4096;
    std::size_t availMin = 1;

    // The broker writes a byte to the far end whenever there may be something new: room, input,
    // an unplugged card. The near end is also kept, so the handle can wake its own poller.
    int wakeFd = -1;
    int wakeFarEnd = -1;

    ~_snd_rawmidi()
    {
        for (int fd : { wakeFd, wakeFarEnd })
            if (fd >= 0)
                ::close (fd);
    }
};

namespace
{
    using namespace torvesk::seq;

    // The kernel gives up on a write that makes no progress for this long.
    constexpr auto writeStallTimeout = std::chrono::seconds (30);
    constexpr auto drainReplyTimeout = std::chrono::seconds (30);
    constexpr std::size_t largestRequest = 64 * 1024;

    RawMidiInfoRecord& record (snd_rawmidi_info_t* info)             { return *reinterpret_cast<RawMidiInfoRecord*> (info); }
    RawMidiStatusRecord& record (snd_rawmidi_status_t* status)       { return *reinterpret_cast<RawMidiStatusRecord*> (status); }
    RawMidiParamsRecord& record (snd_rawmidi_params_t* params)       { return *reinterpret_cast<RawMidiParamsRecord*> (params); }

    void clearWakeUps (snd_rawmidi_t& handle)
    {
        char discard[64];

        while (::recv (handle.wakeFd, discard, sizeof (discard), MSG_DONTWAIT) > 0)
        {
        }
    }

    // Waits for the broker's next word on this handle, or its going away. False on timeout.
    bool awaitWakeUp (snd_rawmidi_t& handle, Clock::time_point deadline)
    {
        for (;;)
        {
            pollfd descriptors[] = { { handle.wakeFd, POLLIN, 0 }, { handle.channel.descriptor(), POLLIN, 0 } };
            const auto ready = ::poll (descriptors, 2, deadline == Clock::time_point::max() ? -1 : millisecondsLeft (deadline));

            if (ready > 0)
                return true;

            if (ready == 0)
                return false;

            if (errno != EINTR)
                return true;
        }
    }

    int openOne (snd_rawmidi_t** result, const HardwareName& name, const char* text, bool output)
    {
        auto* handle = new (std::nothrow) snd_rawmidi_t;

        if (handle == nullptr)
            return -ENOMEM;

        int pair[2];
        int error = handle->channel.open();

        if (error == 0 && ::socketpair (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
            error = -errno;

        if (error < 0)
        {
            delete handle;
            return error == -ENOENT || error == -ECONNREFUSED ? -ENOENT : error;
        }

        handle->wakeFd = pair[0];
        handle->wakeFarEnd = pair[1];
        handle->name = text;
        handle->output = output;

        const RawOpenPayload open { { name.card, name.device, name.subdevice,
                                      output ? SND_RAWMIDI_STREAM_OUTPUT : SND_RAWMIDI_STREAM_INPUT } };
        error = handle->channel.request (Request::rawOpen, &open, sizeof (open), nullptr, pair[1]);

        if (error < 0)
        {
            delete handle;
            return error;
        }

        *result = handle;
        return 0;
    }

    template <typename Call>
    auto guarded (snd_rawmidi_t* handle, Call&& call) noexcept -> decltype (call (*handle))
    {
        if (handle == nullptr)
            return -EINVAL;

        try
        {
            return call (*handle);
        }
        catch (...)
        {
            return -ENOMEM;
        }
    }
}

//==============================================================================
int snd_rawmidi_open (snd_rawmidi_t** inputHandle, snd_rawmidi_t** outputHandle, const char* name, int mode)
{
    if (inputHandle == nullptr && outputHandle == nullptr)
        return -EINVAL;

    HardwareName hardware;

    if (const int unknown = parseHardwareName (name, 3, hardware); unknown < 0)
        return unknown;

    snd_rawmidi_t* input = nullptr;
    snd_rawmidi_t* output = nullptr;

    // As the kernel does for a duplex open: the input first, then the output.
    if (inputHandle != nullptr)
        if (const int error = openOne (&input, hardware, name, false); error < 0)
            return error;

    if (outputHandle != nullptr)
    {
        if (const int error = openOne (&output, hardware, name, true); error < 0)
        {
            if (input != nullptr)
                snd_rawmidi_close (input);

            return error;
        }
    }

    // SND_RAWMIDI_APPEND and _SYNC change nothing here.
    for (auto* handle : { input, output })
        if (handle != nullptr)
            handle->nonBlocking = (mode & SND_RAWMIDI_NONBLOCK) != 0;

    if (inputHandle != nullptr)
        *inputHandle = input;

    if (outputHandle != nullptr)
        *outputHandle = output;

    return 0;
}

int snd_rawmidi_close (snd_rawmidi_t* handle)
{
    if (handle == nullptr)
        return -EINVAL;

    // For an output the broker answers once the buffer has drained, as the kernel's close waits.
    handle->channel.request (Request::rawClose, nullptr, 0, nullptr, -1, drainReplyTimeout);
    delete handle;
    return 0;
}

int snd_rawmidi_nonblock (snd_rawmidi_t* handle, int nonblock)
{
    return guarded (handle, [&] (snd_rawmidi_t& h) { h.nonBlocking = nonblock != 0; return 0; });
}

const char* snd_rawmidi_name (snd_rawmidi_t* handle)
{
    return handle != nullptr ? handle->name.c_str() : nullptr;
}

snd_rawmidi_type_t snd_rawmidi_type (snd_rawmidi_t*)
{
    return SND_RAWMIDI_TYPE_HW;
}

snd_rawmidi_stream_t snd_rawmidi_stream (snd_rawmidi_t* handle)
{
    return handle != nullptr && handle->output ? SND_RAWMIDI_STREAM_OUTPUT : SND_RAWMIDI_STREAM_INPUT;
}

//==============================================================================
ssize_t snd_rawmidi_write (snd_rawmidi_t* handle, const void* buffer, size_t size)
{
    if (buffer == nullptr && size > 0)
        return -EINVAL;

    return guarded (handle, [&] (snd_rawmidi_t& h) -> ssize_t
    {
        if (! h.output)
            return -EINVAL;

        const auto* bytes = static_cast<const std::uint8_t*> (buffer);
        std::size_t written = 0;
        int requests = 0;
        auto stallDeadline = Clock::now() + writeStallTimeout;

        while (written < size)
        {
            // Wake-ups from before this request are answered by it; only later ones count.
            clearWakeUps (h);

            const auto chunk = std::min (size - written, largestRequest);
            const int taken = h.channel.request (Request::rawWrite, bytes + written, chunk);

            // A write under way when a USB card goes ends as if everything went: the driver,
            // disconnected, takes whatever is written so that no drain waits for ever. Only a
            // call made after the unplug is told ENODEV.
            if (taken == -ENODEV && requests > 0)
                return (ssize_t) size;

            if (taken < 0)
                return taken;

            ++requests;

            written += (std::size_t) taken;

            if (written == size)
                break;

            if (h.nonBlocking)
                return written > 0 ? (ssize_t) written : -EAGAIN;

            if (taken > 0)
                stallDeadline = Clock::now() + writeStallTimeout;

            if (! awaitWakeUp (h, stallDeadline))
                return written > 0 ? (ssize_t) written : -EIO;
        }

        return (ssize_t) written;
    });
}

ssize_t snd_rawmidi_read (snd_rawmidi_t* handle, void* buffer, size_t size)
{
    if (buffer == nullptr && size > 0)
        return -EINVAL;

    return guarded (handle, [&] (snd_rawmidi_t& h) -> ssize_t
    {
        if (h.output)
            return -EINVAL;

        for (;;)
        {
            clearWakeUps (h);

            const RawReadPayload read { (std::uint32_t) std::min (size, largestRequest) };
            Frame reply;
            const int count = h.channel.request (Request::rawRead, &read, sizeof (read), &reply);

            if (count < 0)
                return count;

            if (count > 0)
            {
                std::memcpy (buffer, reply.payload.data(), std::min ((std::size_t) count, reply.payload.size()));
                return count;
            }

            if (h.nonBlocking || size == 0)
                return -EAGAIN;

            awaitWakeUp (h, Clock::time_point::max());
        }
    });
}

int snd_rawmidi_drain (snd_rawmidi_t* handle)
{
    return guarded (handle, [&] (snd_rawmidi_t& h)
    {
        return h.channel.request (Request::rawDrain, nullptr, 0, nullptr, -1, drainReplyTimeout);
    });
}

int snd_rawmidi_drop (snd_rawmidi_t* handle)
{
    return guarded (handle, [&] (snd_rawmidi_t& h) { return h.channel.request (Request::rawDrop, nullptr, 0); });
}

//==============================================================================
int snd_rawmidi_status (snd_rawmidi_t* handle, snd_rawmidi_status_t* status)
{
    if (status == nullptr)
        return -EINVAL;

    return guarded (handle, [&] (snd_rawmidi_t& h)
    {
        Frame reply;
        const int result = h.channel.request (Request::rawStatus, nullptr, 0, &reply);

        if (result < 0)
            return result;

        if (reply.payload.size() != sizeof (RawStatusPayload))
            return -EPROTO;

        RawStatusPayload answer;
        std::memcpy (&answer, reply.payload.data(), sizeof (answer));

        auto& out = record (status);
        out = {};
        out.stream = h.output ? SND_RAWMIDI_STREAM_OUTPUT : SND_RAWMIDI_STREAM_INPUT;
        out.avail = (std::size_t) answer.avail;
        out.xruns = (std::size_t) answer.xruns;
        return 0;
    });
}

int snd_rawmidi_info (snd_rawmidi_t* handle, snd_rawmidi_info_t* info)
{
    if (info == nullptr)
        return -EINVAL;

    return guarded (handle, [&] (snd_rawmidi_t& h)
    {
        Frame reply;
        const int result = h.channel.request (Request::rawInfo, nullptr, 0, &reply);

        if (result < 0)
            return result;

        if (reply.payload.size() != sizeof (RawMidiInfoRecord))
            return -EPROTO;

        std::memcpy (&record (info), reply.payload.data(), sizeof (RawMidiInfoRecord));
        return 0;
    });
}

int snd_rawmidi_params (snd_rawmidi_t* handle, snd_rawmidi_params_t* params)
{
    if (params == nullptr)
        return -EINVAL;

    return guarded (handle, [&] (snd_rawmidi_t& h)
    {
        const auto& wanted = record (params);

        if (wanted.avail_min < 1 || wanted.avail_min > wanted.buffer_size)
            return -EINVAL;

        // The kernel drains an output before it changes its buffer.
        if (h.output)
            h.channel.request (Request::rawDrain, nullptr, 0, nullptr, -1, drainReplyTimeout);

        const RawParamsPayload payload { wanted.buffer_size, wanted.avail_min };
        const int result = h.channel.request (Request::rawParams, &payload, sizeof (payload));

        if (result == 0)
        {
            h.bufferSize = wanted.buffer_size;
            h.availMin = wanted.avail_min;
        }

        return result;
    });
}

int snd_rawmidi_params_current (snd_rawmidi_t* handle, snd_rawmidi_params_t* params)
{
    if (params == nullptr)
        return -EINVAL;

    return guarded (handle, [&] (snd_rawmidi_t& h)
    {
        auto& current = record (params);
        current = {};
        current.stream = h.output ? SND_RAWMIDI_STREAM_OUTPUT : SND_RAWMIDI_STREAM_INPUT;
        current.buffer_size = h.bufferSize;
        current.avail_min = h.availMin;
        current.no_active_sensing = 1;
        return 0;
    });
}

//==============================================================================
// One descriptor, readable whenever the handle may be ready; _revents says whether it is.
int snd_rawmidi_poll_descriptors_count (snd_rawmidi_t* handle)
{
    return handle != nullptr ? 1 : 0;
}

int snd_rawmidi_poll_descriptors (snd_rawmidi_t* handle, struct pollfd* pfds, unsigned int space)
{
    if (handle == nullptr || pfds == nullptr || space < 1)
        return 0;

    // Already ready: the poller must not sleep waiting for a change that has happened.
    RawMidiStatusRecord status {};

    if (snd_rawmidi_status (handle, reinterpret_cast<snd_rawmidi_status_t*> (&status)) < 0
        || status.avail >= (handle->output ? handle->availMin : 1))
    {
        const char byte = 1;
        (void) ::send (handle->wakeFarEnd, &byte, 1, MSG_DONTWAIT | MSG_NOSIGNAL);
    }

    pfds[0].fd = handle->wakeFd;
    pfds[0].events = POLLIN;
    pfds[0].revents = 0;
    return 1;
}

int snd_rawmidi_poll_descriptors_revents (snd_rawmidi_t* handle, struct pollfd* pfds, unsigned int nfds, unsigned short* revents)
{
    if (handle == nullptr || pfds == nullptr || revents == nullptr || nfds < 1)
        return -EINVAL;

    clearWakeUps (*handle);

    RawMidiStatusRecord status {};
    const int result = snd_rawmidi_status (handle, reinterpret_cast<snd_rawmidi_status_t*> (&status));

    if (result < 0)
        *revents = POLLERR;
    else if (handle->output)
        *revents = status.avail >= handle->availMin ? POLLOUT : 0;
    else
        *revents = status.avail > 0 ? POLLIN : 0;

    return 0;
}
