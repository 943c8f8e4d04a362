#pragma once

// A sequencer client driven through the raw ALSA calls in the order JUCE 7's juce_linux_Midi.cpp
// makes them: the open, the listing, the port set-up, sendMessageNow's encode loop and the
// MIDI input thread's poll loop.

#include <alsa/asoundlib.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace torvesk::test
{

constexpr unsigned int inputCaps = SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE;
constexpr unsigned int outputCaps = SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ;

struct ListedPort
{
    int client = -1;
    int port = -1;
    std::string name;
    unsigned int capability = 0;
};

struct ListedClient
{
    int client = -1;
    std::string name;
    int type = 0;
    int numPorts = 0;
};

struct ReceivedEvent
{
    int type = -1;
    int sourceClient = -1, sourcePort = -1;
    int destClient = -1, destPort = -1;
    std::vector<std::uint8_t> bytes;    // a SysEx's data, or a note's note and velocity
};

class SeqClient
{
public:
    explicit SeqClient (const std::string& name);
    ~SeqClient();

    SeqClient (const SeqClient&) = delete;
    SeqClient& operator= (const SeqClient&) = delete;

    bool isOpen() const noexcept        { return handle != nullptr; }
    snd_seq_t* get() const noexcept     { return handle; }
    int id() const noexcept             { return clientId; }
    void close();

    int createPort (const std::string& name, unsigned int caps);

    // JUCE's sendMessageNow: encode with libasound's MIDI parser, send each event direct to
    // the port's subscribers. Returns the first negative result, or 0.
    int sendMidi (int port, const std::vector<std::uint8_t>& message);
    int sendNote (int port, int note);

    // JUCE's MIDI input thread: poll, then read while events are pending, until `count` events
    // arrived or the timeout passed.
    std::vector<ReceivedEvent> receive (std::size_t count, std::chrono::milliseconds timeout);

    // JUCE's listing: as many clients as the system info counts, from a zeroed client info.
    std::vector<ListedPort> listPorts() const;
    std::vector<ListedClient> listClients() const;

private:
    snd_seq_t* handle = nullptr;
    int clientId = -1;
};

ReceivedEvent copyEvent (const snd_seq_event_t& event);

// The ports of `client` in a listing, in id order.
std::vector<ListedPort> portsOf (const std::vector<ListedPort>& listing, int client);

} // namespace torvesk::test
