#include "HeldOutputPort.h"

#include "HeldOutput.h"
#include "QuietAlsa.h"

#include <alsa/asoundlib.h>

namespace
{
// How long to wait for room before looking again: a USB cable drains 4 KiB in a few
// milliseconds, a DIN cable takes 1.3 s.
constexpr double roomPollMs = 2.0;

// A piece smaller than this waits for more room instead, so that a slow cable does not make a
// chunk of hundreds of tiny events.
constexpr long smallestPiece = 64;
} // namespace

std::unique_ptr<HeldOutputPort> HeldOutputPort::open (const juce::MidiDeviceInfo& info, const Place& place)
{
    silenceAlsaErrorPrinting();

    if (! readHeldOutput (place.card, place.device, place.subdevice).roomIsKnown())
        return {};

    snd_seq_t* sequencer = nullptr;

    if (snd_seq_open (&sequencer, "default", SND_SEQ_OPEN_OUTPUT, 0) < 0)
        return {};

    snd_seq_set_client_name (sequencer, "Torvesk Wav Transfer");

    // A port to send from, which nobody can connect to: its events go only where we send them.
    const auto ownPort = snd_seq_create_simple_port (sequencer, "held output", SND_SEQ_PORT_CAP_READ,
                                                     SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION);

    if (ownPort < 0)
    {
        snd_seq_close (sequencer);
        return {};
    }

    return std::unique_ptr<HeldOutputPort> (new HeldOutputPort (sequencer, ownPort, info, place));
}

HeldOutputPort::HeldOutputPort (snd_seq_t* sequencerToUse, int ownPortToUse, juce::MidiDeviceInfo infoToUse,
                                const Place& placeToUse)
    : sequencer (sequencerToUse), ownPort (ownPortToUse), info (std::move (infoToUse)), place (placeToUse)
{
}

HeldOutputPort::~HeldOutputPort()
{
    snd_seq_close (sequencer);
}

void HeldOutputPort::abandonSending()
{
    {
        const std::lock_guard<std::mutex> guard (pauseLock);
        abandoned = true;
    }

    pauseEnd.notify_all();
}

void HeldOutputPort::anotherMessageWaits()
{
    {
        const std::lock_guard<std::mutex> guard (pauseLock);
        nextMessageWaits = true;
    }

    pauseEnd.notify_all();
}

HeldOutputPort::Room HeldOutputPort::readRoom() const
{
    const auto held = readHeldOutput (place.card, place.device, place.subdevice);

    if (! held.roomIsKnown())
        return {};

    return { held.room, held.bufferSize };
}

bool HeldOutputPort::sendPiece (const juce::uint8* bytes, std::size_t count)
{
    snd_seq_event_t event;
    snd_seq_ev_clear (&event);
    snd_seq_ev_set_source (&event, ownPort);
    snd_seq_ev_set_dest (&event, place.client, place.port);
    snd_seq_ev_set_direct (&event);
    // The bridge writes a SysEx event's bytes as they are, whatever part of a message they hold.
    snd_seq_ev_set_sysex (&event, (unsigned int) count, const_cast<juce::uint8*> (bytes));
    return snd_seq_event_output_direct (sequencer, &event) >= 0;
}

void HeldOutputPort::sendMessageNow (const juce::MidiMessage& message)
{
    nextMessageWaits = false;

    auto* data = message.getRawData();
    auto remaining = (std::size_t) message.getRawDataSize();

    while (remaining > 0 && ! broken && ! abandoned)
    {
        const auto room = readRoom();

        if (room.free < 0)
        {
            // The card went away, or the connection that held it with it.
            broken = true;
            return;
        }

        if (room.free >= juce::jmin ((long) remaining, smallestPiece))
        {
            const auto piece = juce::jmin (remaining, (std::size_t) room.free);

            if (! sendPiece (data, piece))
            {
                broken = true;
                return;
            }

            data += piece;
            remaining -= piece;
            continue;
        }

        if (! pause (roomPollMs, false))
            return;
    }

    // The message has left the host once the buffer is empty again, unless the next message is
    // already there: it follows these bytes through the buffer.
    while (! broken && ! abandoned)
    {
        const auto room = readRoom();

        if (room.free < 0 || room.free >= room.size)
            return;

        if (! pause (roomPollMs, true))
            return;
    }
}

bool HeldOutputPort::pause (double milliseconds, bool untilNextMessage)
{
    const auto ended = [this, untilNextMessage] { return abandoned.load() || (untilNextMessage && nextMessageWaits.load()); };
    std::unique_lock<std::mutex> guard (pauseLock);
    pauseEnd.wait_for (guard, std::chrono::duration<double, std::milli> (milliseconds), ended);
    return ! ended();
}
