#pragma once

// What the preload library and the broker say to each other over their Unix sockets.
//
// A connection's first request says what it is: hello makes it a sequencer client, plugCard the
// far end of a MIDI interface card, rawOpen one raw MIDI handle, controlOpen one control handle;
// queries that need no handle (cardNext) come on a connection of their own.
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
    close,              // the client leaves; its ports and subscriptions go at once
    unsubscribe,        // SubscribePayload

    plugCard = 100,     // PlugCardPayload; replies the card number. The connection then carries
                        // the wire's bytes, raw, in both directions, until it closes (unplug).
    cardNext,           // CardPayload (card, or -1); replies the next card's number, or -1
    controlOpen,        // CardPayload; the connection becomes a control handle of that card
    cardInfo,           // replies a CardInfoRecord
    rawMidiNextDevice,  // CardPayload (device, or -1 in card); replies the next device, or -1
    rawMidiInfo,        // RawMidiSelectPayload; replies a RawMidiInfoRecord
    cardMidiProc,       // CardPayload (card, device), on a connection of its own; replies the
                        // text of /proc/asound/cardC/midiD as the kernel prints it, -ENOENT
                        // when there is no such card or device

    rawOpen = 200,      // RawOpenPayload, with the handle's wake socket (SCM_RIGHTS)
    rawWrite,           // the bytes; replies how many the buffer took (0 when it was full)
    rawRead,            // RawReadPayload; replies the bytes (code = their count, 0 when none)
    rawStatus,          // replies a RawStatusPayload; reading it clears the input's xruns
    rawDrop,            // output: discards the buffered bytes
    rawDrain,           // output: replies once the buffer has gone onto the wire (-EIO after
                        // 10 s, and the rest is dropped); input: discards the buffered bytes
    rawParams,          // RawParamsPayload
    rawInfo,            // replies a RawMidiInfoRecord of the handle's own stream
    rawClose            // output: replies once drained, as close does; the direction is then free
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

struct PlugCardPayload
{
    std::uint32_t bytesPerSecond;
    char name[nameCapacity];
};

struct CardPayload
{
    std::int32_t card;
    std::int32_t device;
};

struct RawMidiSelectPayload
{
    std::int32_t card;
    std::int32_t device;
    std::int32_t subdevice;
    std::int32_t stream;        // SND_RAWMIDI_STREAM_OUTPUT or _INPUT
};

struct RawOpenPayload
{
    RawMidiSelectPayload select;    // subdevice -1: whichever is free
};

struct RawReadPayload
{
    std::uint32_t maxBytes;
};

struct RawStatusPayload
{
    std::uint64_t avail;        // output: room in the buffer; input: bytes waiting
    std::uint64_t xruns;        // input: bytes lost since the last status
    std::uint64_t bufferSize;
};

struct RawParamsPayload
{
    std::uint64_t bufferSize;
    std::uint64_t availMin;
};

} // namespace torvesk::seq
