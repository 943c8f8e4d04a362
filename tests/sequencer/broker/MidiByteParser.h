#pragma once

#include <alsa/asoundlib.h>

#include <cstdint>
#include <vector>

namespace torvesk::seq
{

// Turns a card's incoming MIDI bytes into sequencer events as the kernel's bridge does
// (snd_midi_event_encode_byte): running status, real-time bytes as events of their own in the
// middle of anything, and SysEx cut into pieces of the parser's buffer size, each piece a
// SND_SEQ_EVENT_SYSEX of its own (the first starts with F0, the last ends with F7). A program
// that wants the whole message has to join the pieces, as JUCE's input does.
class MidiByteParser
{
public:
    explicit MidiByteParser (std::size_t bufferSize);

    void reset();

    // True when `byte` completed an event. For a SysEx piece, `event` is variable-length and
    // `data` holds the piece; its ext.ptr is left null for the caller to point at its copy.
    bool feed (std::uint8_t byte, snd_seq_event_t& event, std::vector<std::uint8_t>& data);

private:
    static constexpr int invalidType = 7;   // the slot of 0xF0 in the channel-message table
    static constexpr int sysexType = 8;

    void complete (snd_seq_event_t& event) const;

    std::vector<std::uint8_t> buffer;
    std::size_t read = 0;
    int expected = 0;       // data bytes still missing; SysEx keeps it at 1 until F7
    int type = invalidType;
};

} // namespace torvesk::seq
