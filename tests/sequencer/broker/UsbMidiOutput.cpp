/*
 * Takes one byte a call and appends to `wire` only when a packet is complete. Between calls the
 * state tells which bytes of `held` count and what the next data byte means, so a message may be
 * spread over any number of calls. F0 01 02 03 04 F7 gives F0 01 02 at its third byte and 03 04 F7
 * at its last.
 */
#include "UsbMidiOutput.h"

namespace torvesk::seq
{

void UsbMidiOutput::feed (std::uint8_t byte, std::vector<std::uint8_t>& wire)
{
    auto send = [&wire] (std::initializer_list<std::uint8_t> packet) { wire.insert (wire.end(), packet); };

    // Real-time bytes go at once, in their own packet, and leave any message under way alone.
    if (byte >= 0xf8)
    {
        send ({ byte });
        return;
    }

    if (byte == 0xf7)
    {
        if (state == State::sysex0)       send ({ 0xf7 });
        else if (state == State::sysex1)  send ({ held[0], 0xf7 });
        else if (state == State::sysex2)  send ({ held[0], held[1], 0xf7 });

        // Outside a SysEx nothing is sent, but running status ends all the same: data bytes are
        // dropped until the next status byte.
        state = State::unknown;
        return;
    }

    if (byte >= 0x80)
    {
        held[0] = byte;

        switch (byte)
        {
            case 0xf0:                      state = State::sysex1; break;
            case 0xf1: case 0xf3:           state = State::oneParameter; break;
            case 0xf2:                      state = State::twoParameters1; break;
            case 0xf4: case 0xf5:           state = State::unknown; break;
            case 0xf6:                      send ({ 0xf6 }); state = State::unknown; break;
            default:                        state = (byte >= 0xc0 && byte <= 0xdf) ? State::oneParameter
                                                                                   : State::twoParameters1;
        }

        return;
    }

    // A system common message has no running status; a channel message keeps its status.
    const bool system = held[0] >= 0xf0;

    switch (state)
    {
        case State::unknown:
            break;

        case State::oneParameter:
            send ({ held[0], byte });
            state = system ? State::unknown : State::oneParameter;
            break;

        case State::twoParameters1:
            held[1] = byte;
            state = State::twoParameters2;
            break;

        case State::twoParameters2:
            send ({ held[0], held[1], byte });
            // Going back to the first parameter keeps running status: 90 3C 64 3E 64 gives 90 3C
            // 64, then 90 3E 64.
            state = system ? State::unknown : State::twoParameters1;
            break;

        case State::sysex0:
            held[0] = byte;
            state = State::sysex1;
            break;

        case State::sysex1:
            held[1] = byte;
            state = State::sysex2;
            break;

        case State::sysex2:
            send ({ held[0], held[1], byte });
            state = State::sysex0;
            break;
    }
}

} // namespace torvesk::seq
