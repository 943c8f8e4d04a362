#include "PortRoutes.h"

#include "HeldOutput.h"
#include "HeldOutputPort.h"
#include "QuietAlsa.h"
#include "RawMidiOutputPort.h"
#include "RawMidiOwners.h"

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

// What the user reads when a card's input cannot be subscribed: the device, the program that
// reads it (from the card's /proc file) and what to do.
juce::String describeUnsubscribedInput (int card, int device, int subdevice, const juce::String& portName)
{
    const auto route = PortRoute::rawMidi (card, device, subdevice);
    const auto port = "the module's input " + route.address + " (" + portName + ")";
    const auto owner = findRawMidiOwner (readProcFile (rawMidiProcPath (card, device)), false, subdevice);
    const auto ownerName = processNameOf (owner);
    const juce::String cannotHear = ", which reads the card's raw MIDI device: the module's answers cannot reach this program";

    if (owner > 0)
    {
        const auto holder = (ownerName.isNotEmpty() ? ownerName : juce::String ("a program")) + " (PID " + juce::String (owner) + ")";
        return port + " is held by " + holder + cannotHear + "; close " + (ownerName.isNotEmpty() ? ownerName : "it")
               + " (kill " + juce::String (owner) + ") so that they can";
    }

    return port + " is held by another program" + cannotHear + "; close that program (fuser -v /dev/snd/midiC"
           + juce::String (card) + "D" + juce::String (device) + " names it) so that they can";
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
        int writers = 0;    // connections that write to the port
        int readers = 0;    // subscriptions that read from the port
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
                 juce::String::fromUTF8 (snd_seq_port_info_get_name (info)), snd_seq_port_info_get_write_use (info),
                 snd_seq_port_info_get_read_use (info) };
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
                                                          juce::String& refusal, juce::String& note)
{
    jassert (route.kind == PortRoute::Kind::rawMidi);
    const auto address = addressOf (identifier);
    Sequencer::PortFacts facts;
    int card = -1;

    {
        const std::lock_guard<std::mutex> guard (sequencer->lock);

        if (sequencer->handle != nullptr)
        {
            facts = sequencer->portAt (address);
            card = sequencer->cardOf (address.client);
        }
    }

    const juce::MidiDeviceInfo info { facts.name, identifier };
    int openError = 0;

    if (auto port = RawMidiOutputPort::open (info, route.address, refusal, openError))
        return port;

    if (openError != -EBUSY || card < 0)
        return {};

    // Held. The kernel's bridge holds the card's output while a connection writes to the card's
    // port; a raw opener (amidi) holds it with no such connection, since the bridge could not
    // open the device for one.
    const HeldOutputPort::Place place { card, address.port / portsPerRawMidiDevice, address.port % portsPerRawMidiDevice,
                                        address.client, address.port };
    const auto held = readHeldOutput (place.card, place.device, place.subdevice);

    if (facts.writers <= 0)
    {
        refusal = RawMidiOutputPort::describeHeldDevice (info, route.address, held.ownerPid);
        return {};
    }

    const auto holder = describeHolder (held.ownerPid);
    const auto sequencerPort = juce::String (address.client) + ":" + juce::String (address.port);
    const auto port = route.address + " (" + facts.name + ")";

    if (held.roomIsKnown())
        if (auto heldPort = HeldOutputPort::open (info, place))
        {
            note = port + " is held by " + holder + " through a sequencer connection to " + sequencerPort
                 + ": the job goes through that connection, in pieces that fit its buffer; other programs' messages "
                   "on the same port can break a chunk, which then goes unanswered";
            return heldPort;
        }

    refusal = port + " is in use by another program: " + holder + " holds it through a sequencer connection to "
            + sequencerPort + ", and how much of its buffer is free cannot be read (" + rawMidiProcPath (place.card, place.device)
            + "); " + howToFreeAConnection (processNameOf (held.ownerPid), sequencerPort);
    return {};
}

juce::String PortRoutes::whyInputIsNotSubscribed (const juce::String& identifier)
{
    const auto address = addressOf (identifier);

    if (address.client < 0 || address.port < 0)
        return {};

    int card = -1;
    Sequencer::PortFacts port;

    {
        const std::lock_guard<std::mutex> guard (sequencer->lock);

        if (sequencer->handle == nullptr)
            return {};

        card = sequencer->cardOf (address.client);
        port = sequencer->portAt (address);
    }

    // JUCE subscribed the port to one of its own as it opened it, so a card's port that no
    // subscription reads from now is one whose subscription failed. The count of the port's
    // readers is enough: while any subscription reads from the port, the bridge holds the device
    // open and a later subscription shares that open, so JUCE's took as well. The /proc file alone
    // would not tell: a program that reads the port through the sequencer shows there as the
    // device's owner too, and JUCE's subscription then shares the bridge's open.
    if (card < 0 || ! port.found || ! port.hardware || port.readers > 0)
        return {};

    return describeUnsubscribedInput (card, address.port / portsPerRawMidiDevice, address.port % portsPerRawMidiDevice, port.name);
}
