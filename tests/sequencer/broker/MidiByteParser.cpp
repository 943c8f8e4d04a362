#include "MidiByteParser.h"

#include <cstring>

namespace torvesk::seq
{

namespace
{
    struct StatusKind
    {
        int eventType;
        int dataBytes;
    };

    // Indexed 0..7 by a channel message's high nibble (0x80..0xF0), then 8..23 by 0xF0..0xFF.
    constexpr StatusKind kinds[] = {
        { SND_SEQ_EVENT_NOTEOFF, 2 },   { SND_SEQ_EVENT_NOTEON, 2 },     { SND_SEQ_EVENT_KEYPRESS, 2 },
        { SND_SEQ_EVENT_CONTROLLER, 2 }, { SND_SEQ_EVENT_PGMCHANGE, 1 }, { SND_SEQ_EVENT_CHANPRESS, 1 },
        { SND_SEQ_EVENT_PITCHBEND, 2 }, { SND_SEQ_EVENT_NONE, 0 },
        { SND_SEQ_EVENT_SYSEX, 1 },     { SND_SEQ_EVENT_QFRAME, 1 },     { SND_SEQ_EVENT_SONGPOS, 2 },
        { SND_SEQ_EVENT_SONGSEL, 1 },   { SND_SEQ_EVENT_NONE, 0 },       { SND_SEQ_EVENT_NONE, 0 },
        { SND_SEQ_EVENT_TUNE_REQUEST, 0 }, { SND_SEQ_EVENT_NONE, 0 },    { SND_SEQ_EVENT_CLOCK, 0 },
        { SND_SEQ_EVENT_NONE, 0 },      { SND_SEQ_EVENT_START, 0 },      { SND_SEQ_EVENT_CONTINUE, 0 },
        { SND_SEQ_EVENT_STOP, 0 },      { SND_SEQ_EVENT_NONE, 0 },       { SND_SEQ_EVENT_SENSING, 0 },
        { SND_SEQ_EVENT_RESET, 0 },
    };

    void setLengthFlags (snd_seq_event_t& event, unsigned char length)
    {
        event.flags = (unsigned char) ((event.flags & ~SND_SEQ_EVENT_LENGTH_MASK) | length);
    }
}

MidiByteParser::MidiByteParser (std::size_t bufferSize)
    : buffer (bufferSize < 4 ? 4 : bufferSize)
{
}

void MidiByteParser::reset()
{
    read = 0;
    expected = 0;
    type = invalidType;
}

bool MidiByteParser::feed (std::uint8_t byte, snd_seq_event_t& event, std::vector<std::uint8_t>& data)
{
    if (byte >= 0xf8)
    {
        // Real-time bytes may come anywhere, even inside a SysEx, and leave it undisturbed.
        const auto& kind = kinds[sysexType + byte - 0xf0];

        if (kind.eventType == SND_SEQ_EVENT_NONE)
            return false;

        event.type = (unsigned char) kind.eventType;
        setLengthFlags (event, SND_SEQ_EVENT_LENGTH_FIXED);
        return true;
    }

    if ((byte & 0x80) != 0 && ! (byte == 0xf7 && type == sysexType))
    {
        // Any status byte but a SysEx's own F7 starts a new message, cutting short what came before.
        buffer[0] = byte;
        type = (byte & 0xf0) == 0xf0 ? sysexType + (byte & 0x0f) : (byte >> 4) & 0x07;
        read = 1;
        expected = kinds[type].dataBytes;
    }
    else if (expected > 0)
    {
        buffer[read++] = byte;

        if (type != sysexType)
            --expected;
    }
    else
    {
        // Running status: a data byte repeats the last channel message's status.
        if (type == invalidType || kinds[type].dataBytes == 0)
            return false;

        buffer[1] = byte;
        expected = kinds[type].dataBytes - 1;
        read = 2;
    }

    if (expected == 0)
    {
        const bool known = kinds[type].eventType != SND_SEQ_EVENT_NONE;

        if (known)
            complete (event);

        // System common messages have no running status.
        if (type >= sysexType)
            type = invalidType;

        return known;
    }

    if (type == sysexType && (byte == 0xf7 || read >= buffer.size()))
    {
        event.type = SND_SEQ_EVENT_SYSEX;
        setLengthFlags (event, SND_SEQ_EVENT_LENGTH_VARIABLE);
        data.assign (buffer.begin(), buffer.begin() + (std::ptrdiff_t) read);
        event.data.ext.len = (unsigned int) read;
        event.data.ext.ptr = nullptr;

        if (byte == 0xf7)
            reset();
        else
            read = 0;

        return true;
    }

    return false;
}

void MidiByteParser::complete (snd_seq_event_t& event) const
{
    event.type = (unsigned char) kinds[type].eventType;
    setLengthFlags (event, SND_SEQ_EVENT_LENGTH_FIXED);
    const auto channel = (unsigned char) (buffer[0] & 0x0f);

    switch (event.type)
    {
        case SND_SEQ_EVENT_NOTEOFF:
        case SND_SEQ_EVENT_NOTEON:
        case SND_SEQ_EVENT_KEYPRESS:
            event.data.note.channel = channel;
            event.data.note.note = buffer[1];
            event.data.note.velocity = buffer[2];
            break;

        case SND_SEQ_EVENT_CONTROLLER:
            event.data.control.channel = channel;
            event.data.control.param = buffer[1];
            event.data.control.value = buffer[2];
            break;

        case SND_SEQ_EVENT_PGMCHANGE:
        case SND_SEQ_EVENT_CHANPRESS:
            event.data.control.channel = channel;
            event.data.control.value = buffer[1];
            break;

        case SND_SEQ_EVENT_PITCHBEND:
            event.data.control.channel = channel;
            event.data.control.value = (int) buffer[2] * 128 + (int) buffer[1] - 8192;
            break;

        case SND_SEQ_EVENT_QFRAME:
        case SND_SEQ_EVENT_SONGSEL:
            event.data.control.value = buffer[1];
            break;

        case SND_SEQ_EVENT_SONGPOS:
            event.data.control.value = (int) buffer[2] * 128 + (int) buffer[1];
            break;

        default:
            break;
    }
}

} // namespace torvesk::seq
