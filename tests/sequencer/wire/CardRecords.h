#pragma once

// The records behind snd_ctl_card_info_t, snd_rawmidi_info_t, snd_rawmidi_status_t and
// snd_rawmidi_params_t. libasound's own accessors (snd_rawmidi_info_get_name,
// snd_rawmidi_status_get_avail, ...) read these structs where the kernel's ioctls wrote them, so
// the stand-in writes them in the kernel's layout. CardRecordsLayoutCheck.cpp holds the layouts
// against the kernel header at compile time.

#include <cstddef>
#include <cstdint>
#include <ctime>

namespace torvesk::seq
{

struct CardInfoRecord
{
    int card;
    int pad;
    unsigned char id[16];
    unsigned char driver[16];
    unsigned char name[32];
    unsigned char longname[80];
    unsigned char reserved_[16];
    unsigned char mixername[80];
    unsigned char components[128];
};

struct RawMidiInfoRecord
{
    unsigned int device;
    unsigned int subdevice;
    int stream;
    int card;
    unsigned int flags;             // SND_RAWMIDI_INFO_*
    unsigned char id[64];
    unsigned char name[80];
    unsigned char subname[32];
    unsigned int subdevices_count;
    unsigned int subdevices_avail;
    unsigned char reserved[64];
};

struct RawMidiStatusRecord
{
    int stream;
    timespec tstamp;
    std::size_t avail;
    std::size_t xruns;
    unsigned char reserved[16];
};

struct RawMidiParamsRecord
{
    int stream;
    std::size_t buffer_size;
    std::size_t avail_min;
    unsigned int no_active_sensing;     // a one-bit field in the kernel's struct
    unsigned int mode;
    unsigned char reserved[12];
};

} // namespace torvesk::seq
