#pragma once

// What the preload library and the broker say to each other over their Unix sockets.
//
// Every message is a frame: a FrameHeader, then payloadSize bytes. A client holds two sockets:
// its request socket carries requests (code = Request) and their replies (code = the result,
// a negative errno on failure), one reply for each request, in order; its event socket carries
// only events from the broker (code = 0, payload = a snd_seq_event_t, then its variable-length
// data). Keeping events off the request socket means a reply can never be mistaken for an event.
//
// Both ends run on the same machine and are built from the same sources, so payloads are plain
// structs in the host's byte order.

#include <cstdint>

namespace torvesk::seq
{

struct FrameHeader
{
    std::uint32_t payloadSize;
    std::int32_t code;
};

// A frame larger than this is taken as a corrupt stream, not as a very large SysEx.
constexpr std::uint32_t maxFramePayload = 256u * 1024u * 1024u;

enum class Request : std::int32_t
{
    hello = 1,          // carries the client's event socket (SCM_RIGHTS); replies the client id
    setClientName,      // NamePayload
    createPort,         // CreatePortPayload; replies the port id
    deletePort,         // PortPayload
    subscribe,          // SubscribePayload
    output,             // a snd_seq_event_t, then its variable-length data
    systemInfo,         // replies a SystemInfoRecord
    queryNextClient,    // AddressPayload (client); replies a ClientInfoRecord
    queryNextPort,      // AddressPayload (client, port); replies a PortInfoRecord
    close               // the client leaves; its ports and subscriptions go at once
};

constexpr int nameCapacity = 64;

struct NamePayload
{
    char name[nameCapacity];
};

struct CreatePortPayload
{
    std::uint32_t capability;
    std::uint32_t type;
    char name[nameCapacity];
};

struct PortPayload
{
    std::int32_t port;
};

struct AddressPayload
{
    std::int32_t client;
    std::int32_t port;
};

struct SubscribePayload
{
    AddressPayload sender;
    AddressPayload dest;
};

} // namespace torvesk::seq
