#include "UsbMidiPackets.h"

namespace UsbMidiPackets
{
namespace
{
// How many MIDI bytes each code index carries (USB MIDI 1.0, table 4-1). 0 and 1 are reserved.
constexpr std::size_t bytesOfCodeIndex[16] = { 0, 0, 2, 3, 3, 1, 2, 3, 3, 3, 3, 3, 2, 2, 3, 1 };

constexpr std::uint8_t sysExStart = 0xF0;
constexpr std::uint8_t sysExEnd = 0xF7;

constexpr std::uint8_t codeSysExGoesOn = 0x4;
constexpr std::uint8_t codeSingleByte = 0xF;
constexpr std::uint8_t codeSysExEndsWith1 = 0x5;   // also a one-byte common message
constexpr std::uint8_t codeCommonOf2 = 0x2;
constexpr std::uint8_t codeCommonOf3 = 0x3;

std::size_t lengthOfChannelMessage (std::uint8_t status)
{
    const auto kind = status & 0xF0;
    return kind == 0xC0 || kind == 0xD0 ? 2 : 3;
}
} // namespace

std::vector<std::uint8_t> decode (const std::uint8_t* packets, std::size_t size)
{
    std::vector<std::uint8_t> bytes;

    for (std::size_t i = 0; i + packetSize <= size; i += packetSize)
    {
        // The module sits at the end of cable 0; the interface's other cables lead elsewhere.
        if ((packets[i] >> 4) != 0)
            continue;

        const auto count = bytesOfCodeIndex[packets[i] & 0x0F];
        bytes.insert (bytes.end(), packets + i + 1, packets + i + 1 + count);
    }

    return bytes;
}

std::vector<std::uint8_t> Encoder::encode (const std::uint8_t* bytes, std::size_t size)
{
    std::vector<std::uint8_t> packets;

    for (std::size_t i = 0; i < size; ++i)
        add (bytes[i], packets);

    return packets;
}

void Encoder::add (std::uint8_t byte, std::vector<std::uint8_t>& packets)
{
    // Real-time bytes go between any two others, in a packet of their own.
    if (byte >= 0xF8)
    {
        packets.insert (packets.end(), { codeSingleByte, byte, 0, 0 });
        return;
    }

    if (byte == sysExStart)
    {
        pendingCount = 0;
        inSysEx = true;
        expected = 0;
    }
    else if (byte == sysExEnd && inSysEx)
    {
        pending[pendingCount++] = byte;
        flush ((std::uint8_t) (codeSysExEndsWith1 + pendingCount - 1), packets);
        inSysEx = false;
        return;
    }
    else if (byte >= 0x80)
    {
        // A status byte ends a SysEx message under way; what it had goes as single bytes.
        for (std::size_t k = 0; k < pendingCount; ++k)
            packets.insert (packets.end(), { codeSingleByte, pending[k], 0, 0 });

        pendingCount = 0;
        inSysEx = false;
        expected = byte < 0xF0 ? lengthOfChannelMessage (byte) : (byte == 0xF2 ? 3 : (byte == 0xF1 || byte == 0xF3 ? 2 : 1));
    }
    else if (! inSysEx && expected == 0)
    {
        // A data byte without a status: a stray byte, passed on as it is.
        packets.insert (packets.end(), { codeSingleByte, byte, 0, 0 });
        return;
    }

    pending[pendingCount++] = byte;

    if (inSysEx)
    {
        if (pendingCount == 3)
            flush (codeSysExGoesOn, packets);

        return;
    }

    if (pendingCount == expected)
    {
        const auto status = pending[0];
        const auto code = status < 0xF0 ? (std::uint8_t) (status >> 4)
                                        : (expected == 3 ? codeCommonOf3 : expected == 2 ? codeCommonOf2 : codeSysExEndsWith1);
        flush (code, packets);
        expected = 0;
    }
}

void Encoder::flush (std::uint8_t codeIndex, std::vector<std::uint8_t>& packets)
{
    std::uint8_t packet[packetSize] { codeIndex, 0, 0, 0 };

    for (std::size_t k = 0; k < pendingCount && k < 3; ++k)
        packet[1 + k] = pending[k];

    packets.insert (packets.end(), packet, packet + packetSize);
    pendingCount = 0;
}
} // namespace UsbMidiPackets
