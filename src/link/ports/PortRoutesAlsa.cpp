#include "PortRoutes.h"

#include "QuietAlsa.h"
#include "RawMidiOutputPort.h"

#include <alsa/asoundlib.h>

#include <mutex>

namespace
{
// The kernel's bridge (snd-seq-midi) numbers a card's ports device × 32 + subdevice.
constexpr int portsPerRawMidiDevice = 32;

struct SequencerAddress
{
    int client = -1;
    int port = -1;
};

// JUCE names an ALSA port "client-port".
SequencerAddress addressOf (const juce::String& identifier)
{
    const auto dash = identifier.indexOfChar ('-');

    if (dash <= 0 || ! identifier.substring (0, dash).containsOnly ("0123456789")
        || ! identifier.substring (dash + 1).containsOnly ("0123456789") || dash + 1 >= identifier.length())
        return {};

    return { identifier.substring (0, dash).getIntValue(), identifier.substring (dash + 1).getIntValue() };
}
} // namespace

// A sequencer handle of our own, kept open while the routes are asked for: it only looks up
// clients and ports, and never subscribes to anything (a subscription to a card's port would
// make the kernel's bridge take the card's output away from us).
struct PortRoutes::Sequencer
{
    Sequencer()
    {
        silenceAlsaErrorPrinting();

        if (snd_seq_open (&handle, "default", SND_SEQ_OPEN_DUPLEX, 0) < 0)
            handle = nullptr;
        else
            snd_seq_set_client_name (handle, "Torvesk Wav Transfer routes");
    }

    ~Sequencer()
    {
        if (handle != nullptr)
            snd_seq_close (handle);
    }

    // The card the client belongs to, or -1 (a program's client, or the kernel's own).
    int cardOf (int client)
    {
        snd_seq_client_info_t* info = nullptr;
        snd_seq_client_info_alloca (&info);
        snd_seq_client_info_set_client (info, client - 1);

        if (snd_seq_query_next_client (handle, info) < 0 || snd_seq_client_info_get_client (info) != client)
            return -1;

        return snd_seq_client_info_get_card (info);
    }

    struct PortFacts
    {
        bool found = false;
        bool hardware = false;
        juce::String name;
    };

    PortFacts portAt (SequencerAddress address)
    {
        snd_seq_port_info_t* info = nullptr;
        snd_seq_port_info_alloca (&info);
        snd_seq_port_info_set_client (info, address.client);
        snd_seq_port_info_set_port (info, address.port - 1);

        if (snd_seq_query_next_port (handle, info) < 0 || snd_seq_port_info_get_port (info) != address.port)
            return {};

        return { true, (snd_seq_port_info_get_type (info) & SND_SEQ_PORT_TYPE_HARDWARE) != 0,
                 juce::String::fromUTF8 (snd_seq_port_info_get_name (info)) };
    }

    std::mutex lock;
    snd_seq_t* handle = nullptr;
};

PortRoutes::PortRoutes()
    : sequencer (std::make_unique<Sequencer>())
{
}

PortRoutes::~PortRoutes() = default;

PortRoute PortRoutes::routeOf (const juce::MidiDeviceInfo& port, bool isOutput)
{
    const auto address = addressOf (port.identifier);

    if (address.client < 0)
        return {};

    const std::lock_guard<std::mutex> guard (sequencer->lock);

    if (sequencer->handle == nullptr)
        return {};

    if (isOutput && address.port >= 0)
    {
        const auto card = sequencer->cardOf (address.client);

        if (card >= 0 && sequencer->portAt (address).hardware)
            return PortRoute::rawMidi (card, address.port / portsPerRawMidiDevice, address.port % portsPerRawMidiDevice);
    }

    return PortRoute::sequencer (address.client, address.port);
}

std::unique_ptr<MidiOutputPort> PortRoutes::openRawOutput (const juce::String& identifier, const PortRoute& route,
                                                          juce::String& refusal)
{
    jassert (route.kind == PortRoute::Kind::rawMidi);
    juce::String name;

    {
        const std::lock_guard<std::mutex> guard (sequencer->lock);

        if (sequencer->handle != nullptr)
            name = sequencer->portAt (addressOf (identifier)).name;
    }

    return RawMidiOutputPort::open ({ name, identifier }, route.address, refusal);
}
