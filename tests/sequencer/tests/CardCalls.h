#pragma once

#include "SeqClient.h"

#include <alsa/asoundlib.h>

#include <cerrno>
#include <string>
#include <vector>

namespace torvesk::test
{

// The calls a card's tests make as the product makes them, for the stand-in's own tests and for
// the contract tests, which make them on the real kernel too.

// The card's sequencer client as a listing shows it: the client whose info names the card.
inline int clientOfCard (const SeqClient& lister, int card)
{
    snd_seq_client_info_t* info = nullptr;
    snd_seq_client_info_alloca (&info);
    snd_seq_client_info_set_client (info, -1);

    while (snd_seq_query_next_client (lister.get(), info) == 0)
        if (snd_seq_client_info_get_card (info) == card)
            return snd_seq_client_info_get_client (info);

    return -1;
}

// What JUCE's sendMessageNow does with a SysEx it does not split: one event, sent direct to the
// port's subscribers.
inline int sendSysexEvent (const SeqClient& sender, int port, const std::vector<std::uint8_t>& message)
{
    snd_seq_event_t event;
    snd_seq_ev_clear (&event);
    snd_seq_ev_set_source (&event, (unsigned char) port);
    snd_seq_ev_set_subs (&event);
    snd_seq_ev_set_direct (&event);
    snd_seq_ev_set_sysex (&event, (unsigned int) message.size(), const_cast<std::uint8_t*> (message.data()));
    return snd_seq_event_output_direct (sender.get(), &event);
}

inline snd_rawmidi_t* openRaw (const std::string& name, bool output, int mode, int* result = nullptr)
{
    snd_rawmidi_t* handle = nullptr;
    const int opened = output ? snd_rawmidi_open (nullptr, &handle, name.c_str(), mode)
                              : snd_rawmidi_open (&handle, nullptr, name.c_str(), mode);

    if (result != nullptr)
        *result = opened;

    return opened == 0 ? handle : nullptr;
}

// Who holds one direction of the card: a raw MIDI handle, or the bridge for a subscription.
enum class Opener { rawOutput, rawInput, writingSubscriber, readingSubscriber };

// Holds its direction for as long as it lives; open() gives the open's result.
class Holder
{
public:
    Holder (Opener kindToUse, const std::string& rawName, int cardClient)
        : kind (kindToUse), name (rawName), card (cardClient), client ("Holder")
    {
    }

    ~Holder()   { release(); }

    Holder (const Holder&) = delete;
    Holder& operator= (const Holder&) = delete;

    int open()
    {
        switch (kind)
        {
            case Opener::rawOutput:
                return snd_rawmidi_open (nullptr, &raw, name.c_str(), SND_RAWMIDI_NONBLOCK);

            case Opener::rawInput:
                return snd_rawmidi_open (&raw, nullptr, name.c_str(), SND_RAWMIDI_NONBLOCK);

            case Opener::writingSubscriber:
                port = client.createPort ("out", outputCaps);
                return snd_seq_connect_to (client.get(), port, card, 0);

            case Opener::readingSubscriber:
                port = client.createPort ("in", SND_SEQ_PORT_CAP_WRITE);
                return snd_seq_connect_from (client.get(), port, card, 0);
        }

        return -EINVAL;
    }

    void release()
    {
        if (raw != nullptr)
            snd_rawmidi_close (raw);

        raw = nullptr;

        if (kind == Opener::writingSubscriber && port >= 0)
            snd_seq_disconnect_to (client.get(), port, card, 0);

        if (kind == Opener::readingSubscriber && port >= 0)
            snd_seq_disconnect_from (client.get(), port, card, 0);

        port = -1;
    }

private:
    Opener kind;
    std::string name;
    int card;
    SeqClient client;
    snd_rawmidi_t* raw = nullptr;
    int port = -1;
};

} // namespace torvesk::test
