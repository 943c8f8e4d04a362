/*
 * Builds the table entry of one sample. makeWaveTableEntry puts each field at its offset, with
 * entryNameField fitting the name and tableAddress turning word offsets into the addresses that
 * putSplitAddress stores. Byte order differs by field: the pitch goes high byte first, the
 * duration and both address halves low byte first.
 */
#include "WaveTableEntry.h"

#include <cmath>
#include <cstring>

namespace
{
// The high half comes first, each half little-endian: 0x05021234 is stored as 02 05 34 12.
void putSplitAddress (std::uint8_t* field, std::uint32_t address) noexcept
{
    const auto high = static_cast<std::uint16_t> (address >> 16);
    const auto low = static_cast<std::uint16_t> (address & 0xFFFF);
    field[0] = static_cast<std::uint8_t> (high & 0xFF);
    field[1] = static_cast<std::uint8_t> (high >> 8);
    field[2] = static_cast<std::uint8_t> (low & 0xFF);
    field[3] = static_cast<std::uint8_t> (low >> 8);
}
} // namespace

// WaveStart 0x502 and word offset 70,000 give high half 0x503 and low half 4,464, so 0x05031170.
std::uint32_t tableAddress (int waveStart, std::int64_t wordOffset) noexcept
{
    // Only the low 16 bits of WaveStart take effect.
    const auto high = (static_cast<std::uint32_t> (waveStart) + static_cast<std::uint32_t> (wordOffset / 65536)) & 0xFFFF;
    const auto low = static_cast<std::uint32_t> (wordOffset % 65536);
    return (high << 16) | low;
}

std::array<std::uint8_t, WaveTableEntry::nameSize> entryNameField (const juce::String& name)
{
    std::array<std::uint8_t, WaveTableEntry::nameSize> field {};
    const auto* utf8 = name.toRawUTF8();
    const auto length = std::strlen (utf8);

    // The length counts UTF-8 bytes, not characters.
    if (length <= 31)
    {
        std::memcpy (field.data(), utf8, length);
        return field;
    }

    // 27 bytes and the extension make 31 again, whatever the long name ended in.
    std::memcpy (field.data(), utf8, 27);
    std::memcpy (field.data() + 27, ".wav", 4);
    return field;
}

WaveTableEntry makeWaveTableEntry (const WaveTableSource& source, std::int64_t wordOffset, int waveStart)
{
    // Records without a rate are refused before a table is made; should one slip through, it must
    // not divide by zero.
    jassert (source.sampleRate > 0);
    const int rate = juce::jmax (1, source.sampleRate);

    WaveTableEntry entry;
    auto* bytes = entry.bytes.data();

    const auto name = entryNameField (source.name);
    std::memcpy (bytes + WaveTableEntry::nameOffset, name.data(), name.size());

    const auto pitch = static_cast<std::uint16_t> (pitchForSampleRate (rate) & 0xFFFF);
    bytes[WaveTableEntry::pitchOffset] = static_cast<std::uint8_t> (pitch >> 8);
    bytes[WaveTableEntry::pitchOffset + 1] = static_cast<std::uint8_t> (pitch & 0xFF);

    putSplitAddress (bytes + WaveTableEntry::startAddressOffset, tableAddress (waveStart, wordOffset));
    // Loop points count from the sample's own start, so its word offset is added.
    putSplitAddress (bytes + WaveTableEntry::loopStartAddressOffset, tableAddress (waveStart, wordOffset + source.loopStart));
    putSplitAddress (bytes + WaveTableEntry::loopEndAddressOffset, tableAddress (waveStart, wordOffset + source.loopEnd));

    // Whole seconds plus one: 100,000 frames at 44,100 Hz give 2 + 1 = 3.
    const auto duration = static_cast<std::uint16_t> ((source.frameCount / rate + 1) & 0xFFFF);
    bytes[WaveTableEntry::durationOffset] = static_cast<std::uint8_t> (duration & 0xFF);
    bytes[WaveTableEntry::durationOffset + 1] = static_cast<std::uint8_t> (duration >> 8);

    return entry;
}
