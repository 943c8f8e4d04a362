#include "WaveRomImage.h"

#include "WaveRomLayout.h"
#include "WaveTableEntry.h"

#include "common/RegularFile.h"

namespace
{
std::uint16_t readLittleEndian16 (const std::uint8_t* at) noexcept
{
    return static_cast<std::uint16_t> (at[0] | (at[1] << 8));
}

std::uint32_t readSplitAddress (const std::uint8_t* at) noexcept
{
    return (static_cast<std::uint32_t> (readLittleEndian16 (at)) << 16) | readLittleEndian16 (at + 2);
}

// The name field up to its first zero. A long name may have been cut inside a multi-byte
// character; such bytes are dropped rather than shown as something they are not.
juce::String readName (const std::uint8_t* field)
{
    size_t length = 0;

    while (length < (size_t) WaveTableEntry::nameSize && field[length] != 0)
        ++length;

    juce::MemoryBlock text (field, length);

    while (text.getSize() > 0
           && ! juce::CharPointer_UTF8::isValidString (static_cast<const char*> (text.getData()), (int) text.getSize()))
        text.removeSection (text.getSize() - 1, 1);

    return juce::String::fromUTF8 (static_cast<const char*> (text.getData()), (int) text.getSize());
}

InspectedEntry readEntry (const std::uint8_t* slot)
{
    InspectedEntry entry;
    entry.name = readName (slot + WaveTableEntry::nameOffset);
    entry.pitch = static_cast<std::int16_t> ((slot[WaveTableEntry::pitchOffset] << 8) | slot[WaveTableEntry::pitchOffset + 1]);
    entry.startAddress = readSplitAddress (slot + WaveTableEntry::startAddressOffset);
    entry.loopStartAddress = readSplitAddress (slot + WaveTableEntry::loopStartAddressOffset);
    entry.loopEndAddress = readSplitAddress (slot + WaveTableEntry::loopEndAddressOffset);
    entry.durationSeconds = readLittleEndian16 (slot + WaveTableEntry::durationOffset);
    return entry;
}
} // namespace

InspectedImage inspectWaveRomImage (const std::uint8_t* bytes, size_t numBytes, std::int64_t fileSize)
{
    InspectedImage image;
    image.fileSize = fileSize;

    if (numBytes < (size_t) WaveRomLayout::headerSize)
    {
        image.problem = "too short: " + juce::String (fileSize) + " bytes, the header alone is "
                        + juce::String (WaveRomLayout::headerSize);
        return image;
    }

    image.marker = readLittleEndian16 (bytes + WaveRomLayout::markerOffset);
    image.entryCount = readLittleEndian16 (bytes + WaveRomLayout::entryCountOffset);
    image.storedChecksum = readLittleEndian16 (bytes + WaveRomLayout::checksumOffset);
    image.computedChecksum = WaveRomLayout::headerChecksum (bytes);

    if (image.marker != WaveRomLayout::marker)
    {
        image.problem = "bad marker: 0x" + juce::String::toHexString ((int) image.marker) + ", expected 0x55aa";
        return image;
    }

    if (image.storedChecksum != image.computedChecksum)
    {
        image.problem = "bad checksum: stored 0x" + juce::String::toHexString ((int) image.storedChecksum)
                        + ", computed 0x" + juce::String::toHexString ((int) image.computedChecksum);
        return image;
    }

    if (image.entryCount > WaveRomLayout::maxEntries)
    {
        image.problem = "entry count " + juce::String (image.entryCount) + " is beyond the table's "
                        + juce::String (WaveRomLayout::maxEntries) + " slots";
        return image;
    }

    for (int k = 0; k < image.entryCount; ++k)
        image.entries.push_back (readEntry (bytes + k * WaveRomLayout::slotSize));

    image.valid = true;
    return image;
}

InspectedImage inspectWaveRomFile (const juce::File& file)
{
    // Only a regular file: a FIFO or a device would block or never end.
    const auto in = RegularFile::openForReading (file);

    if (in == nullptr)
    {
        InspectedImage image;
        image.problem = "cannot be opened: " + file.getFullPathName()
                        + (file.exists() && ! RegularFile::exists (file) ? " (not a regular file)" : "");
        return image;
    }

    std::vector<std::uint8_t> header ((size_t) WaveRomLayout::headerSize);
    const auto got = in->read (header.data(), (int) header.size());
    return inspectWaveRomImage (header.data(), (size_t) juce::jmax (0, got), in->getTotalLength());
}
