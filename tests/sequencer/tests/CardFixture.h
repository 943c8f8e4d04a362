#pragma once

#include "CardDevice.h"
#include "SequencerFixture.h"

#include <alsa/asoundlib.h>

namespace torvesk::test
{

// A sequencer stand-in with MIDI interface cards in it, reached as the product reaches them.
class CardTest : public SequencerTest
{
protected:
    // The card's sequencer client as a listing shows it: the client whose info names the card.
    static int clientOfCard (const SeqClient& lister, int card)
    {
        snd_seq_client_info_t* info = nullptr;
        snd_seq_client_info_alloca (&info);
        snd_seq_client_info_set_client (info, -1);

        while (snd_seq_query_next_client (lister.get(), info) == 0)
            if (snd_seq_client_info_get_card (info) == card)
                return snd_seq_client_info_get_client (info);

        return -1;
    }

    // What JUCE's sendMessageNow does with a SysEx it does not split: one event, sent direct to
    // the port's subscribers.
    static int sendSysexEvent (const SeqClient& sender, int port, const std::vector<std::uint8_t>& message)
    {
        snd_seq_event_t event;
        snd_seq_ev_clear (&event);
        snd_seq_ev_set_source (&event, (unsigned char) port);
        snd_seq_ev_set_subs (&event);
        snd_seq_ev_set_direct (&event);
        snd_seq_ev_set_sysex (&event, (unsigned int) message.size(), const_cast<std::uint8_t*> (message.data()));
        return snd_seq_event_output_direct (sender.get(), &event);
    }

    static snd_rawmidi_t* openRaw (const std::string& name, bool output, int mode, int* result = nullptr)
    {
        snd_rawmidi_t* handle = nullptr;
        const int opened = output ? snd_rawmidi_open (nullptr, &handle, name.c_str(), mode)
                                  : snd_rawmidi_open (&handle, nullptr, name.c_str(), mode);

        if (result != nullptr)
            *result = opened;

        return opened == 0 ? handle : nullptr;
    }
};

} // namespace torvesk::test
