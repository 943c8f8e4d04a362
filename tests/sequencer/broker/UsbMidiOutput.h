#pragma once

#include <cstdint>
#include <vector>

namespace torvesk::seq
{

// What a USB MIDI interface's driver does to the bytes it takes from the card's output buffer:
// it packs them into 4-byte USB MIDI packets, one message (or three bytes of a SysEx) each, so
// a byte goes on the wire only with the rest of its packet. A SysEx goes in threes and its end
// with what is left; a status byte ends an unfinished SysEx or message, losing what it held;
// data bytes without a status byte are dropped; running status is sent with its status byte.
// The far end, unpacking the packets, sees the bytes this gives.
class UsbMidiOutput
{
public:
    // The driver forgets its state each time the output is opened.
    void reset() noexcept   { state = State::unknown; }

    void feed (std::uint8_t byte, std::vector<std::uint8_t>& wire);

private:
    enum class State { unknown, oneParameter, twoParameters1, twoParameters2, sysex0, sysex1, sysex2 };

    State state = State::unknown;
    std::uint8_t held[2] {};
};

} // namespace torvesk::seq
