#pragma once

#include "BoundedBytes.h"

#include <alsa/asoundlib.h>

#include <cstddef>
#include <cstdint>

namespace torvesk::seq
{

// What the kernel's bridge does with an event delivered to a card's port: it turns the event
// into MIDI bytes and copies them into the card's output buffer, never waiting for room.
//
// A SysEx goes in as is, in pieces: 32 bytes at a time when a user client sent it (the kernel
// copies a user's data through a 32-byte bounce buffer), whole when it came from the kernel.
// The first piece that does not fit ends the event: that piece and everything after it are
// lost, the pieces before it stay, and the sender is never told. Other events are encoded with
// running status, which is forgotten after a SysEx and after a message that did not fit.
class BridgeOutput
{
public:
    static constexpr std::size_t userPieceSize = 32;

    struct Result
    {
        std::size_t bytesTaken = 0;
        bool overrun = false;
    };

    void resetRunningStatus() noexcept   { lastCommand = 0xff; }

    // pieceSize 0: the data goes as one piece.
    Result process (const snd_seq_event_t& event, const std::uint8_t* data, std::size_t dataSize,
                    std::size_t pieceSize, BoundedBytes& buffer);

    // The kernel's dump_midi: all of `count` goes in, or none of it.
    static bool dumpWhole (BoundedBytes& buffer, const std::uint8_t* bytes, std::size_t count);

private:
    // The event's MIDI bytes; 0 when the event has none (it is ignored).
    std::size_t encode (const snd_seq_event_t& event, std::uint8_t* out);
    std::size_t encodeChannelMessage (unsigned int command, const std::uint8_t* data, std::size_t dataBytes,
                                      std::uint8_t* out);

    unsigned int lastCommand = 0xff;
};

} // namespace torvesk::seq
