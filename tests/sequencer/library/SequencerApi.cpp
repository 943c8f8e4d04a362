// The subset of libasound's sequencer API that JUCE's Linux MIDI code calls, answered by the
// broker instead of the kernel. Only these snd_seq_* functions leave the library (exports.map);
// everything else a program takes from libasound, snd_midi_event_* included, stays the real one.

// The library is built with hidden visibility; the API's declarations, seen here first, are
// what make these definitions public.
#pragma GCC visibility push(default)
#include <alsa/asoundlib.h>
#pragma GCC visibility pop

#include "Connection.h"
#include "../wire/InfoRecords.h"

#include <cerrno>
#include <cstring>
#include <new>

struct _snd_seq
{
    torvesk::seq::Connection connection;
};

namespace
{
    using namespace torvesk::seq;

    // The info structs are the caller's memory (the *_alloca macros memset *_sizeof() bytes),
    // laid out as the kernel's.
    const SystemInfoRecord& record (const snd_seq_system_info_t* info)  { return *reinterpret_cast<const SystemInfoRecord*> (info); }
    ClientInfoRecord& record (snd_seq_client_info_t* info)              { return *reinterpret_cast<ClientInfoRecord*> (info); }
    const ClientInfoRecord& record (const snd_seq_client_info_t* info)  { return *reinterpret_cast<const ClientInfoRecord*> (info); }
    PortInfoRecord& record (snd_seq_port_info_t* info)                  { return *reinterpret_cast<PortInfoRecord*> (info); }
    const PortInfoRecord& record (const snd_seq_port_info_t* info)      { return *reinterpret_cast<const PortInfoRecord*> (info); }

    template <std::size_t size>
    void copyName (char (&target)[size], const char* name)
    {
        std::strncpy (target, name != nullptr ? name : "", size - 1);
        target[size - 1] = 0;
    }

    // No exception may cross into C callers.
    template <typename Call>
    int guarded (snd_seq_t* seq, Call&& call) noexcept
    {
        if (seq == nullptr)
            return -EINVAL;

        try
        {
            return call (seq->connection);
        }
        catch (...)
        {
            return -ENOMEM;
        }
    }
}

//==============================================================================
int snd_seq_open (snd_seq_t** handle, const char*, int, int mode)
{
    if (handle == nullptr)
        return -EINVAL;

    *handle = nullptr;
    auto* seq = new (std::nothrow) snd_seq_t;

    if (seq == nullptr)
        return -ENOMEM;

    const int result = guarded (seq, [] (Connection& c) { return c.open(); });

    if (result < 0)
    {
        delete seq;
        return result;
    }

    seq->connection.setNonBlocking ((mode & SND_SEQ_NONBLOCK) != 0);
    *handle = seq;
    return 0;
}

int snd_seq_close (snd_seq_t* seq)
{
    if (seq == nullptr)
        return -EINVAL;

    delete seq;
    return 0;
}

int snd_seq_nonblock (snd_seq_t* seq, int nonblock)
{
    return guarded (seq, [&] (Connection& c) { c.setNonBlocking (nonblock != 0); return 0; });
}

int snd_seq_client_id (snd_seq_t* seq)
{
    return guarded (seq, [] (Connection& c) { return c.clientId(); });
}

int snd_seq_set_client_name (snd_seq_t* seq, const char* name)
{
    if (name == nullptr)
        return -EINVAL;

    return guarded (seq, [&] (Connection& c)
    {
        NamePayload payload {};
        copyName (payload.name, name);
        return c.request (Request::setClientName, &payload, sizeof (payload));
    });
}

//==============================================================================
int snd_seq_create_simple_port (snd_seq_t* seq, const char* name, unsigned int caps, unsigned int type)
{
    return guarded (seq, [&] (Connection& c)
    {
        CreatePortPayload payload {};
        payload.capability = caps;
        payload.type = type;
        copyName (payload.name, name);
        return c.request (Request::createPort, &payload, sizeof (payload));
    });
}

int snd_seq_delete_simple_port (snd_seq_t* seq, int port)
{
    return guarded (seq, [&] (Connection& c)
    {
        const PortPayload payload { port };
        return c.request (Request::deletePort, &payload, sizeof (payload));
    });
}

int snd_seq_connect_from (snd_seq_t* seq, int myPort, int sourceClient, int sourcePort)
{
    return guarded (seq, [&] (Connection& c)
    {
        const SubscribePayload payload { { sourceClient, sourcePort }, { c.clientId(), myPort } };
        return c.request (Request::subscribe, &payload, sizeof (payload));
    });
}

int snd_seq_connect_to (snd_seq_t* seq, int myPort, int destClient, int destPort)
{
    return guarded (seq, [&] (Connection& c)
    {
        const SubscribePayload payload { { c.clientId(), myPort }, { destClient, destPort } };
        return c.request (Request::subscribe, &payload, sizeof (payload));
    });
}

// Dropping the last subscription to a card's port waits, as the kernel's does, until the card's
// output has drained.
int snd_seq_disconnect_from (snd_seq_t* seq, int myPort, int sourceClient, int sourcePort)
{
    return guarded (seq, [&] (Connection& c)
    {
        const SubscribePayload payload { { sourceClient, sourcePort }, { c.clientId(), myPort } };
        return c.request (Request::unsubscribe, &payload, sizeof (payload));
    });
}

int snd_seq_disconnect_to (snd_seq_t* seq, int myPort, int destClient, int destPort)
{
    return guarded (seq, [&] (Connection& c)
    {
        const SubscribePayload payload { { c.clientId(), myPort }, { destClient, destPort } };
        return c.request (Request::unsubscribe, &payload, sizeof (payload));
    });
}

//==============================================================================
int snd_seq_event_output_direct (snd_seq_t* seq, snd_seq_event_t* ev)
{
    if (ev == nullptr)
        return -EINVAL;

    return guarded (seq, [&] (Connection& c)
    {
        const bool variable = ! snd_seq_ev_is_fixed (ev);
        const std::size_t dataSize = variable ? ev->data.ext.len : 0;

        if (dataSize > 0 && ev->data.ext.ptr == nullptr)
            return -EINVAL;

        return c.request (Request::output, ev, sizeof (*ev), variable ? ev->data.ext.ptr : nullptr, dataSize);
    });
}

int snd_seq_poll_descriptors_count (snd_seq_t* seq, short)
{
    return seq != nullptr ? 1 : 0;
}

int snd_seq_poll_descriptors (snd_seq_t* seq, struct pollfd* pfds, unsigned int space, short events)
{
    if (seq == nullptr || pfds == nullptr || space < 1)
        return 0;

    pfds[0].fd = seq->connection.pollDescriptor();
    pfds[0].events = (short) (events & (POLLIN | POLLOUT));
    pfds[0].revents = 0;
    return 1;
}

int snd_seq_poll_descriptors_revents (snd_seq_t* seq, struct pollfd* pfds, unsigned int nfds, unsigned short* revents)
{
    if (seq == nullptr || pfds == nullptr || revents == nullptr || nfds < 1)
        return -EINVAL;

    *revents = (unsigned short) pfds[0].revents;
    return 0;
}

int snd_seq_event_input (snd_seq_t* seq, snd_seq_event_t** ev)
{
    // As alsa-lib: a read that fails leaves no event behind.
    if (ev != nullptr)
        *ev = nullptr;

    return guarded (seq, [&] (Connection& c) { return c.input (ev); });
}

int snd_seq_event_input_pending (snd_seq_t* seq, int fetchSequencer)
{
    return guarded (seq, [&] (Connection& c) { return c.pending (fetchSequencer != 0); });
}

int snd_seq_free_event (snd_seq_event_t*)
{
    return 0;
}

//==============================================================================
size_t snd_seq_system_info_sizeof()
{
    return sizeof (SystemInfoRecord);
}

int snd_seq_system_info (snd_seq_t* seq, snd_seq_system_info_t* info)
{
    if (info == nullptr)
        return -EINVAL;

    return guarded (seq, [&] (Connection& c)
    {
        return c.request (Request::systemInfo, nullptr, 0, nullptr, 0, info, sizeof (SystemInfoRecord));
    });
}

int snd_seq_system_info_get_cur_clients (const snd_seq_system_info_t* info)
{
    return record (info).cur_clients;
}

//==============================================================================
size_t snd_seq_client_info_sizeof()
{
    return sizeof (ClientInfoRecord);
}

int snd_seq_query_next_client (snd_seq_t* seq, snd_seq_client_info_t* info)
{
    if (info == nullptr)
        return -EINVAL;

    return guarded (seq, [&] (Connection& c)
    {
        const AddressPayload start { record (info).client, 0 };
        ClientInfoRecord next {};
        const int result = c.request (Request::queryNextClient, &start, sizeof (start), nullptr, 0, &next, sizeof (next));

        if (result == 0)
            record (info) = next;

        return result;
    });
}

// One client's info: the next after the one before it, if that is the one asked for.
int snd_seq_get_any_client_info (snd_seq_t* seq, int client, snd_seq_client_info_t* info)
{
    if (info == nullptr || client < 0)
        return -EINVAL;

    record (info).client = client - 1;
    const int result = snd_seq_query_next_client (seq, info);

    if (result == 0 && record (info).client != client)
        return -ENOENT;

    return result;
}

int snd_seq_client_info_get_client (const snd_seq_client_info_t* info)         { return record (info).client; }
void snd_seq_client_info_set_client (snd_seq_client_info_t* info, int client)  { record (info).client = client; }
const char* snd_seq_client_info_get_name (snd_seq_client_info_t* info)         { return record (info).name; }
int snd_seq_client_info_get_num_ports (const snd_seq_client_info_t* info)      { return record (info).num_ports; }

snd_seq_client_type_t snd_seq_client_info_get_type (const snd_seq_client_info_t* info)
{
    return (snd_seq_client_type_t) record (info).type;
}

//==============================================================================
size_t snd_seq_port_info_sizeof()
{
    return sizeof (PortInfoRecord);
}

int snd_seq_query_next_port (snd_seq_t* seq, snd_seq_port_info_t* info)
{
    if (info == nullptr)
        return -EINVAL;

    return guarded (seq, [&] (Connection& c)
    {
        // A port of -1 is stored as 255, and starts from the first port.
        const auto& current = record (info);
        const AddressPayload start { current.addr.client, current.addr.port == 255 ? -1 : current.addr.port };
        PortInfoRecord next {};
        const int result = c.request (Request::queryNextPort, &start, sizeof (start), nullptr, 0, &next, sizeof (next));

        if (result == 0)
            record (info) = next;

        return result;
    });
}

void snd_seq_port_info_set_client (snd_seq_port_info_t* info, int client)    { record (info).addr.client = (unsigned char) client; }
void snd_seq_port_info_set_port (snd_seq_port_info_t* info, int port)        { record (info).addr.port = (unsigned char) port; }
int snd_seq_port_info_get_client (const snd_seq_port_info_t* info)           { return record (info).addr.client; }
int snd_seq_port_info_get_port (const snd_seq_port_info_t* info)             { return record (info).addr.port; }
const char* snd_seq_port_info_get_name (const snd_seq_port_info_t* info)     { return record (info).name; }
unsigned int snd_seq_port_info_get_capability (const snd_seq_port_info_t* info) { return record (info).capability; }
unsigned int snd_seq_port_info_get_type (const snd_seq_port_info_t* info)    { return record (info).type; }
int snd_seq_port_info_get_read_use (const snd_seq_port_info_t* info)         { return record (info).read_use; }
int snd_seq_port_info_get_write_use (const snd_seq_port_info_t* info)        { return record (info).write_use; }
