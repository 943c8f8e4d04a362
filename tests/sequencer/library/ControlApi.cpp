// The control calls that list cards and their raw MIDI devices (what `amidi -l` and JUCE's
// device listing make), answered by the broker's cards. With no card plugged in, there is no
// card, as on a machine without sound hardware. The info structs are written in the kernel's
// layout, so libasound's accessors read them; everything that takes a snd_ctl_t is here.

// The library is built with hidden visibility; the API's declarations, seen here first, are
// what make these definitions public.
#pragma GCC visibility push(default)
#include <alsa/asoundlib.h>
#pragma GCC visibility pop

#include "BrokerChannel.h"
#include "HardwareName.h"
#include "../wire/CardRecords.h"

#include <cerrno>
#include <cstring>
#include <new>
#include <string>

struct _snd_ctl
{
    torvesk::seq::BrokerChannel channel;
    std::string name;
    int card = -1;
};

namespace
{
    using namespace torvesk::seq;

    template <typename Record>
    int query (snd_ctl_t* ctl, Request op, const void* payload, std::size_t size, Record& answer)
    {
        if (ctl == nullptr)
            return -EINVAL;

        Frame reply;
        const int result = ctl->channel.request (op, payload, size, &reply);

        if (result < 0)
            return result;

        if (reply.payload.size() != sizeof (Record))
            return -EPROTO;

        std::memcpy (&answer, reply.payload.data(), sizeof (Record));
        return 0;
    }

    int cardName (int card, char** name, bool longName)
    {
        if (name == nullptr)
            return -EINVAL;

        snd_ctl_t* ctl = nullptr;
        const std::string device = "hw:" + std::to_string (card);

        if (const int error = snd_ctl_open (&ctl, device.c_str(), 0); error < 0)
            return error;

        CardInfoRecord info {};
        const int result = query (ctl, Request::cardInfo, nullptr, 0, info);
        snd_ctl_close (ctl);

        if (result < 0)
            return result;

        *name = ::strdup (reinterpret_cast<const char*> (longName ? info.longname : info.name));
        return *name != nullptr ? 0 : -ENOMEM;
    }
}

int snd_card_next (int* card)
{
    if (card == nullptr)
        return -EINVAL;

    BrokerChannel channel;

    // No broker: no cards.
    if (channel.open() < 0)
    {
        *card = -1;
        return 0;
    }

    const CardPayload start { *card, 0 };
    Frame reply;
    const int result = channel.request (Request::cardNext, &start, sizeof (start), &reply);

    if (result < 0 || reply.payload.size() != sizeof (CardPayload))
    {
        *card = -1;
        return 0;
    }

    CardPayload next;
    std::memcpy (&next, reply.payload.data(), sizeof (next));
    *card = next.card;
    return 0;
}

int snd_card_load (int card)
{
    snd_ctl_t* ctl = nullptr;
    const std::string device = "hw:" + std::to_string (card);

    if (snd_ctl_open (&ctl, device.c_str(), 0) < 0)
        return 0;

    snd_ctl_close (ctl);
    return 1;
}

int snd_card_get_name (int card, char** name)       { return cardName (card, name, false); }
int snd_card_get_longname (int card, char** name)   { return cardName (card, name, true); }

//==============================================================================
int snd_ctl_open (snd_ctl_t** ctl, const char* name, int)
{
    if (ctl == nullptr)
        return -EINVAL;

    *ctl = nullptr;
    HardwareName hardware;

    if (const int unknown = parseHardwareName (name, 1, hardware); unknown < 0)
        return unknown;

    auto* handle = new (std::nothrow) snd_ctl_t;

    if (handle == nullptr)
        return -ENOMEM;

    // A missing card's control device is not there: -ENOENT, as the real open says.
    const CardPayload select { hardware.card, 0 };
    const int result = handle->channel.open() < 0 ? -ENOENT
                                                  : handle->channel.request (Request::controlOpen, &select, sizeof (select));

    if (result < 0)
    {
        delete handle;
        return result == -ENODEV ? -ENOENT : result;
    }

    handle->name = name;
    handle->card = hardware.card;
    *ctl = handle;
    return 0;
}

int snd_ctl_close (snd_ctl_t* ctl)
{
    delete ctl;
    return 0;
}

const char* snd_ctl_name (snd_ctl_t* ctl)
{
    return ctl != nullptr ? ctl->name.c_str() : nullptr;
}

int snd_ctl_nonblock (snd_ctl_t* ctl, int)
{
    return ctl != nullptr ? 0 : -EINVAL;
}

int snd_ctl_card_info (snd_ctl_t* ctl, snd_ctl_card_info_t* info)
{
    if (info == nullptr)
        return -EINVAL;

    return query (ctl, Request::cardInfo, nullptr, 0, *reinterpret_cast<CardInfoRecord*> (info));
}

int snd_ctl_rawmidi_next_device (snd_ctl_t* ctl, int* device)
{
    if (device == nullptr)
        return -EINVAL;

    const CardPayload start { ctl != nullptr ? ctl->card : -1, *device };
    CardPayload next {};
    const int result = query (ctl, Request::rawMidiNextDevice, &start, sizeof (start), next);

    if (result == 0)
        *device = next.device;

    return result;
}

int snd_ctl_rawmidi_info (snd_ctl_t* ctl, snd_rawmidi_info_t* info)
{
    if (info == nullptr || ctl == nullptr)
        return -EINVAL;

    auto& wanted = *reinterpret_cast<RawMidiInfoRecord*> (info);
    const RawMidiSelectPayload select { ctl->card, (int) wanted.device, (int) wanted.subdevice, wanted.stream };
    return query (ctl, Request::rawMidiInfo, &select, sizeof (select), wanted);
}

int snd_ctl_rawmidi_prefer_subdevice (snd_ctl_t* ctl, int)
{
    return ctl != nullptr ? 0 : -EINVAL;
}

// A card of the stand-in has no PCM devices; a program listing audio devices finds none here.
int snd_ctl_pcm_next_device (snd_ctl_t* ctl, int* device)
{
    if (ctl == nullptr || device == nullptr)
        return -EINVAL;

    *device = -1;
    return 0;
}
