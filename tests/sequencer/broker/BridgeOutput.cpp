#include "BridgeOutput.h"

#include <cstring>

namespace torvesk::seq
{

bool BridgeOutput::dumpWhole (BoundedBytes& buffer, const std::uint8_t* bytes, std::size_t count)
{
    if (buffer.room() < count)
        return false;

    buffer.append (bytes, count);
    return true;
}

BridgeOutput::Result BridgeOutput::process (const snd_seq_event_t& event, const std::uint8_t* data,
                                            std::size_t dataSize, std::size_t pieceSize, BoundedBytes& buffer)
{
    Result result;

    if (event.type == SND_SEQ_EVENT_SYSEX)
    {
        // A SysEx without variable-length data is not one; the kernel skips it.
        if (snd_seq_ev_length_type (&event) != SND_SEQ_EVENT_LENGTH_VARIABLE)
            return result;

        const auto step = pieceSize == 0 ? dataSize : pieceSize;

        for (std::size_t offset = 0; offset < dataSize; offset += step)
        {
            const auto count = std::min (step, dataSize - offset);

            if (! dumpWhole (buffer, data + offset, count))
            {
                result.overrun = true;
                break;
            }

            result.bytesTaken += count;
        }

        resetRunningStatus();
        return result;
    }

    std::uint8_t bytes[16];
    const auto count = encode (event, bytes);

    if (count == 0)
        return result;

    if (dumpWhole (buffer, bytes, count))
    {
        result.bytesTaken = count;
    }
    else
    {
        result.overrun = true;
        resetRunningStatus();
    }

    return result;
}

std::size_t BridgeOutput::encodeChannelMessage (unsigned int command, const std::uint8_t* data,
                                                std::size_t dataBytes, std::uint8_t* out)
{
    std::size_t count = 0;

    // System messages always carry their status and end any running status.
    if ((command & 0xf0) == 0xf0 || command != lastCommand)
    {
        lastCommand = command;
        out[count++] = (std::uint8_t) command;
    }

    std::memcpy (out + count, data, dataBytes);
    return count + dataBytes;
}

std::size_t BridgeOutput::encode (const snd_seq_event_t& event, std::uint8_t* out)
{
    const auto channel = (unsigned int) (event.data.note.channel & 0x0f);
    const auto value = event.data.control.value;
    const auto param = event.data.control.param;

    auto seven = [] (long v) { return (std::uint8_t) (v & 0x7f); };

    switch (event.type)
    {
        case SND_SEQ_EVENT_NOTEOFF:
        case SND_SEQ_EVENT_NOTEON:
        case SND_SEQ_EVENT_KEYPRESS:
        {
            const std::uint8_t data[] = { seven (event.data.note.note), seven (event.data.note.velocity) };
            const unsigned int base = event.type == SND_SEQ_EVENT_NOTEOFF ? 0x80 : event.type == SND_SEQ_EVENT_NOTEON ? 0x90 : 0xa0;
            return encodeChannelMessage (base | channel, data, 2, out);
        }

        case SND_SEQ_EVENT_CONTROLLER:
        {
            const std::uint8_t data[] = { seven (param), seven (value) };
            return encodeChannelMessage (0xb0 | channel, data, 2, out);
        }

        case SND_SEQ_EVENT_PGMCHANGE:
        case SND_SEQ_EVENT_CHANPRESS:
        {
            const std::uint8_t data[] = { seven (value) };
            return encodeChannelMessage ((event.type == SND_SEQ_EVENT_PGMCHANGE ? 0xc0u : 0xd0u) | channel, data, 1, out);
        }

        case SND_SEQ_EVENT_PITCHBEND:
        {
            const long bend = value + 8192;
            const std::uint8_t data[] = { seven (bend), seven (bend >> 7) };
            return encodeChannelMessage (0xe0 | channel, data, 2, out);
        }

        case SND_SEQ_EVENT_QFRAME:
        case SND_SEQ_EVENT_SONGSEL:
        {
            const std::uint8_t data[] = { seven (value) };
            return encodeChannelMessage (event.type == SND_SEQ_EVENT_QFRAME ? 0xf1 : 0xf3, data, 1, out);
        }

        case SND_SEQ_EVENT_SONGPOS:
        {
            const std::uint8_t data[] = { seven (value), seven (value >> 7) };
            return encodeChannelMessage (0xf2, data, 2, out);
        }

        case SND_SEQ_EVENT_TUNE_REQUEST: return encodeChannelMessage (0xf6, nullptr, 0, out);
        case SND_SEQ_EVENT_CLOCK:        return encodeChannelMessage (0xf8, nullptr, 0, out);
        case SND_SEQ_EVENT_START:        return encodeChannelMessage (0xfa, nullptr, 0, out);
        case SND_SEQ_EVENT_CONTINUE:     return encodeChannelMessage (0xfb, nullptr, 0, out);
        case SND_SEQ_EVENT_STOP:         return encodeChannelMessage (0xfc, nullptr, 0, out);
        case SND_SEQ_EVENT_SENSING:      return encodeChannelMessage (0xfe, nullptr, 0, out);
        case SND_SEQ_EVENT_RESET:        return encodeChannelMessage (0xff, nullptr, 0, out);

        case SND_SEQ_EVENT_CONTROL14:
        {
            // A 14-bit controller below 0x20 goes as its MSB and LSB controllers, one status.
            if (param < 0x20)
            {
                const std::uint8_t data[] = { (std::uint8_t) param, seven (value >> 7),
                                              (std::uint8_t) (param + 0x20), seven (value) };
                return encodeChannelMessage (0xb0 | channel, data, 4, out);
            }

            const std::uint8_t data[] = { seven (param), seven (value) };
            return encodeChannelMessage (0xb0 | channel, data, 2, out);
        }

        case SND_SEQ_EVENT_NONREGPARAM:
        case SND_SEQ_EVENT_REGPARAM:
        {
            // The kernel pairs the number's MSB controller with its low seven bits and the data
            // entry MSB with the value's low seven bits; a device sees exactly that.
            const bool registered = event.type == SND_SEQ_EVENT_REGPARAM;
            const std::uint8_t data[] = {
                (std::uint8_t) (registered ? 0x65 : 0x63), seven (param),
                (std::uint8_t) (registered ? 0x64 : 0x62), seven (param >> 7),
                0x06, seven (value),
                0x26, seven (value >> 7) };
            return encodeChannelMessage (0xb0 | channel, data, 8, out);
        }

        default:
            return 0;
    }
}

} // namespace torvesk::seq
