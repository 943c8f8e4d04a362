#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// USB MIDI event packets, as a USB MIDI interface carries MIDI bytes over its bulk endpoints:
// four bytes each, the cable number and a code index in the first, up to three MIDI bytes after.
// The device reads them off its OUT endpoint and writes its answers as them on its IN endpoint.
namespace UsbMidiPackets
{
inline constexpr std::size_t packetSize = 4;

// The MIDI bytes that whole packets of cable 0 carry, in order; padding (all-zero packets),
// other cables' packets and an unfinished packet at the end carry none.
std::vector<std::uint8_t> decode (const std::uint8_t* packets, std::size_t size);

// Cuts a byte stream into packets for cable 0, keeping what a SysEx message still lacks between
// calls, as a USB MIDI interface's firmware does with the bytes of its DIN input.
class Encoder final
{
public:
    std::vector<std::uint8_t> encode (const std::uint8_t* bytes, std::size_t size);

private:
    void add (std::uint8_t byte, std::vector<std::uint8_t>& packets);
    void flush (std::uint8_t codeIndex, std::vector<std::uint8_t>& packets);

    std::uint8_t pending[3] {};
    std::size_t pendingCount = 0;
    std::size_t expected = 0;   // bytes of the channel or common message under way; 0 in SysEx
    bool inSysEx = false;
};
} // namespace UsbMidiPackets
