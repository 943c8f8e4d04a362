#pragma once

// The records behind snd_seq_system_info_t, snd_seq_client_info_t and snd_seq_port_info_t.
//
// They copy the kernel's layout (struct snd_seq_*_info in <sound/asequencer.h>, which is what
// libasound's accessors read), so that an accessor this stand-in does not provide, falling
// through to the real libasound, still reads the right field. InfoRecordsLayoutCheck.cpp holds
// the layouts against the kernel header at compile time.

namespace torvesk::seq
{

struct SystemInfoRecord
{
    int queues;
    int clients;
    int ports;
    int channels;
    int cur_clients;
    int cur_queues;
    char reserved[24];
};

struct ClientInfoRecord
{
    int client;
    int type;               // SND_SEQ_USER_CLIENT or SND_SEQ_KERNEL_CLIENT
    char name[64];
    unsigned int filter;
    unsigned char multicast_filter[8];
    unsigned char event_filter[32];
    int num_ports;
    int event_lost;
    int card;
    int pid;
    unsigned int midi_version;
    char reserved[52];
};

struct PortAddressRecord
{
    unsigned char client;
    unsigned char port;
};

struct PortInfoRecord
{
    PortAddressRecord addr;
    char name[64];
    unsigned int capability;
    unsigned int type;
    int midi_channels;
    int midi_voices;
    int synth_voices;
    int read_use;
    int write_use;
    void* kernel;
    unsigned int flags;
    unsigned char time_queue;
    char reserved[59];
};

} // namespace torvesk::seq
