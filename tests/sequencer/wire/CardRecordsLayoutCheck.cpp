// Compile-time proof that the card records match the kernel's structs field for field.
// This file includes the kernel header on its own: it clashes with <alsa/asoundlib.h>.

#include "CardRecords.h"

#include <cstddef>
#include <sound/asound.h>

namespace torvesk::seq
{

#define TORVESK_SAME_FIELD(ours, kernels, field) \
    static_assert (offsetof (ours, field) == offsetof (kernels, field), #field " moved")

static_assert (sizeof (CardInfoRecord) == sizeof (snd_ctl_card_info));
TORVESK_SAME_FIELD (CardInfoRecord, snd_ctl_card_info, id);
TORVESK_SAME_FIELD (CardInfoRecord, snd_ctl_card_info, driver);
TORVESK_SAME_FIELD (CardInfoRecord, snd_ctl_card_info, name);
TORVESK_SAME_FIELD (CardInfoRecord, snd_ctl_card_info, longname);
TORVESK_SAME_FIELD (CardInfoRecord, snd_ctl_card_info, mixername);
TORVESK_SAME_FIELD (CardInfoRecord, snd_ctl_card_info, components);

static_assert (sizeof (RawMidiInfoRecord) == sizeof (snd_rawmidi_info));
TORVESK_SAME_FIELD (RawMidiInfoRecord, snd_rawmidi_info, stream);
TORVESK_SAME_FIELD (RawMidiInfoRecord, snd_rawmidi_info, card);
TORVESK_SAME_FIELD (RawMidiInfoRecord, snd_rawmidi_info, flags);
TORVESK_SAME_FIELD (RawMidiInfoRecord, snd_rawmidi_info, id);
TORVESK_SAME_FIELD (RawMidiInfoRecord, snd_rawmidi_info, name);
TORVESK_SAME_FIELD (RawMidiInfoRecord, snd_rawmidi_info, subname);
TORVESK_SAME_FIELD (RawMidiInfoRecord, snd_rawmidi_info, subdevices_count);
TORVESK_SAME_FIELD (RawMidiInfoRecord, snd_rawmidi_info, subdevices_avail);

static_assert (sizeof (RawMidiStatusRecord) == sizeof (snd_rawmidi_status));
TORVESK_SAME_FIELD (RawMidiStatusRecord, snd_rawmidi_status, tstamp);
TORVESK_SAME_FIELD (RawMidiStatusRecord, snd_rawmidi_status, avail);
TORVESK_SAME_FIELD (RawMidiStatusRecord, snd_rawmidi_status, xruns);

static_assert (sizeof (RawMidiParamsRecord) == sizeof (snd_rawmidi_params));
TORVESK_SAME_FIELD (RawMidiParamsRecord, snd_rawmidi_params, buffer_size);
TORVESK_SAME_FIELD (RawMidiParamsRecord, snd_rawmidi_params, avail_min);
TORVESK_SAME_FIELD (RawMidiParamsRecord, snd_rawmidi_params, mode);

#undef TORVESK_SAME_FIELD

} // namespace torvesk::seq
