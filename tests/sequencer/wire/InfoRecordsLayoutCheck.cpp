// Compile-time proof that the info records match the kernel's structs field for field.
// This file includes the kernel header on its own: it clashes with <alsa/asoundlib.h>.

#include "InfoRecords.h"

#include <cstddef>
#include <sound/asequencer.h>

namespace torvesk::seq
{

#define TORVESK_SAME_FIELD(ours, kernels, field) \
    static_assert (offsetof (ours, field) == offsetof (kernels, field), #field " moved")

static_assert (sizeof (SystemInfoRecord) == sizeof (snd_seq_system_info));
TORVESK_SAME_FIELD (SystemInfoRecord, snd_seq_system_info, cur_clients);
TORVESK_SAME_FIELD (SystemInfoRecord, snd_seq_system_info, cur_queues);

static_assert (sizeof (ClientInfoRecord) == sizeof (snd_seq_client_info));
TORVESK_SAME_FIELD (ClientInfoRecord, snd_seq_client_info, type);
TORVESK_SAME_FIELD (ClientInfoRecord, snd_seq_client_info, name);
TORVESK_SAME_FIELD (ClientInfoRecord, snd_seq_client_info, num_ports);
TORVESK_SAME_FIELD (ClientInfoRecord, snd_seq_client_info, card);
TORVESK_SAME_FIELD (ClientInfoRecord, snd_seq_client_info, pid);

static_assert (sizeof (PortInfoRecord) == sizeof (snd_seq_port_info));
TORVESK_SAME_FIELD (PortInfoRecord, snd_seq_port_info, name);
TORVESK_SAME_FIELD (PortInfoRecord, snd_seq_port_info, capability);
TORVESK_SAME_FIELD (PortInfoRecord, snd_seq_port_info, type);
TORVESK_SAME_FIELD (PortInfoRecord, snd_seq_port_info, read_use);
TORVESK_SAME_FIELD (PortInfoRecord, snd_seq_port_info, write_use);
TORVESK_SAME_FIELD (PortInfoRecord, snd_seq_port_info, flags);
TORVESK_SAME_FIELD (PortInfoRecord, snd_seq_port_info, time_queue);

#undef TORVESK_SAME_FIELD

} // namespace torvesk::seq
