#include "ModuleWire.h"

#include <vector>

namespace ModuleWire
{
namespace
{
constexpr std::size_t groupBytes = 7;

juce::MidiMessage reply (juce::uint8 command, int value)
{
    const juce::uint8 bytes[] = { sysExStart,
                                  manufacturerId[0], manufacturerId[1], manufacturerId[2],
                                  deviceByte,
                                  command,
                                  (juce::uint8) (value & 0x7F),
                                  sysExEnd };
    return juce::MidiMessage (bytes, (int) sizeof (bytes));
}
} // namespace

std::optional<juce::uint8> commandOf (const juce::uint8* message, std::size_t size) noexcept
{
    if (size <= commandIndex
        || message[0] != sysExStart
        || message[1] != manufacturerId[0]
        || message[2] != manufacturerId[1]
        || message[3] != manufacturerId[2]
        || message[4] != deviceByte)
        return std::nullopt;

    return message[commandIndex];
}

juce::uint32 readWordAddress (const juce::uint8* bytes) noexcept
{
    juce::uint32 address = 0;

    for (int i = 0; i < 4; ++i)
        address = (address << 7) | (bytes[i] & 0x7Fu);

    return address;
}

bool unpackChunk (const juce::uint8* packed, juce::uint8* chunk) noexcept
{
    // Output byte i lies in group i / 7 at place i % 7; the group's top-bit byte follows its
    // data bytes, and holds the first byte's bit highest.
    for (std::size_t i = 0; i < chunkBytes; ++i)
    {
        const auto group = i / groupBytes;
        const auto place = i % groupBytes;
        const auto bytesInGroup = juce::jmin (groupBytes, chunkBytes - group * groupBytes);
        const auto* groupStart = packed + group * (groupBytes + 1);
        const auto low = groupStart[place];
        const auto topBits = groupStart[bytesInGroup];

        if (low > 0x7F || (topBits >> bytesInGroup) != 0)
            return false;

        const auto topBit = (topBits >> (bytesInGroup - 1 - place)) & 1;
        chunk[i] = (juce::uint8) (low | (topBit << 7));
    }

    return true;
}

juce::MidiMessage identifyReply (int portNumber)
{
    return reply (Command::identifyReply, portNumber);
}

juce::MidiMessage statusReply (int code)
{
    return reply (Command::statusReply, code);
}
} // namespace ModuleWire
