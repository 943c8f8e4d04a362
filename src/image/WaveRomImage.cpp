#include "WaveRomImage.h"

#include "WaveRomLayout.h"
#include "WaveTableEntry.h"

#include "common/RegularFile.h"

#include <algorithm>
#include <cmath>
#include <limits>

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
bool slotIsEmpty (const std::uint8_t* slot) noexcept
{
    return std::all_of (slot, slot + WaveRomLayout::slotSize, [] (std::uint8_t b) { return b == WaveRomLayout::fillByte; });
}

// Every image begins with the silent sample, and its slots hold entries up to the count and fill
// bytes after it.
juce::String findCountProblem (const std::uint8_t* header, int entryCount)
{
    if (entryCount == 0)
        return "entry count 0: an image holds at least the silent sample";

    for (int k = 0; k < WaveRomLayout::maxEntries; ++k)
    {
        const auto empty = slotIsEmpty (header + k * WaveRomLayout::slotSize);

        if (empty == (k < entryCount))
            return "entry count " + juce::String (entryCount) + " does not fit the table: slot " + juce::String (k)
                   + (empty ? " is empty" : " holds an entry");
    }

    return {};
}

// The sample rate a pitch stands for: the inverse of pitchForSampleRate, to within its rounding.
double rateOfPitch (int pitch) noexcept
{
    return 48000.0 * std::pow (2.0, (pitch - 204) / 3072.0);
}

// A pitch that wrapped around stands for a rate no sample has.
bool isRealRate (double rate) noexcept
{
    return rate >= 1000.0 && rate <= 400000.0;
}

// Each sample plays from its start to its loop end and then loops back to its loop start: both
// loop points lie in its own words, before the next sample's start or the end of the data area.
//
// The last sample also tells where the data area ends. Every sample this program packs loops in
// the 8 silent frames after its own (from 2 to 6 of them, the reader's rule) and ends 2 words
// after its loop end, so a data area shorter than that has lost words, even a single one. Only
// the last entry's end is held to this: where another program placed an earlier sample's loop
// elsewhere, the next start still bounds it, and a last sample that loops earlier and goes on
// past its loop is not refused for the words that follow.
juce::String findLoopRangeProblem (const std::vector<InspectedEntry>& entries, std::int64_t dataWords)
{
    constexpr std::int64_t wordsAfterTheLoopEnd = 2;
    const auto base = entries.front().startAddress;
    const auto offsetOf = [base] (std::uint32_t address) { return (std::int64_t) static_cast<std::uint32_t> (address - base); };

    for (size_t k = 0; k < entries.size(); ++k)
    {
        const auto& entry = entries[k];
        const auto isLast = k + 1 == entries.size();
        const auto start = offsetOf (entry.startAddress);
        const auto loopStart = offsetOf (entry.loopStartAddress);
        const auto loopEnd = offsetOf (entry.loopEndAddress);
        const auto which = "entry " + juce::String ((int) k) + " (" + entry.name + ")";

        if (loopStart < start || loopEnd < loopStart)
            return which + " loops from word " + juce::String (loopStart) + " to word " + juce::String (loopEnd)
                   + ", outside its own words from word " + juce::String (start);

        if (! isLast)
        {
            const auto end = offsetOf (entries[k + 1].startAddress);

            if (loopEnd >= end)
                return which + " loops up to word " + juce::String (loopEnd) + ", beyond its own words, which end at word "
                       + juce::String (end);

            continue;
        }

        if (const auto missing = loopEnd + wordsAfterTheLoopEnd - dataWords; missing > 0)
            return which + " loops up to word " + juce::String (loopEnd) + " and ends " + juce::String (wordsAfterTheLoopEnd)
                   + " words later, beyond the data area of " + juce::String (dataWords)
                   + " words: the image is cut short by " + juce::String (missing) + (missing == 1 ? " word" : " words");
    }

    return {};
}

// The data area holds each listed sample's words one after the other, from the first entry's
// start on. The last sample has at least the 8 silent words every sample ends with, and its
// duration (whole seconds plus one) bounds its length where its pitch gives a sample rate.
juce::String findDataAreaProblem (const std::vector<InspectedEntry>& entries, std::int64_t dataBytes)
{
    if (dataBytes <= 0)
        return "no sample data after the header";

    if (dataBytes % 2 != 0)
        return "the data area of " + juce::String (dataBytes) + " bytes ends in half a word";

    const auto base = entries.front().startAddress;
    std::int64_t lastStart = 0;

    for (size_t k = 1; k < entries.size(); ++k)
    {
        // Word offsets from the first entry; the table's high halves wrap at 65,536.
        const std::int64_t start = static_cast<std::uint32_t> (entries[k].startAddress - base);

        if (start <= lastStart)
            return "entry " + juce::String ((int) k) + " does not start after entry " + juce::String ((int) k - 1);

        lastStart = start;
    }

    const auto dataWords = dataBytes / 2;

    if (const auto problem = findLoopRangeProblem (entries, dataWords); problem.isNotEmpty())
        return problem;

    const auto lastWords = dataWords - lastStart;
    constexpr std::int64_t silentWordsAtTheEnd = 8;

    auto shortest = silentWordsAtTheEnd;
    auto longest = std::numeric_limits<std::int64_t>::max();
    const auto rate = rateOfPitch (entries.back().pitch);
    const auto seconds = entries.back().durationSeconds;

    // A pitch that wrapped around stands for no real rate; the length is then judged by the
    // start alone.
    if (seconds > 0 && isRealRate (rate))
    {
        constexpr double rounding = 1.0005;
        shortest = std::max (shortest, (std::int64_t) std::floor ((seconds - 1) * rate / rounding));
        longest = (std::int64_t) std::ceil (seconds * rate * rounding);
    }

    if (lastWords < shortest)
        return "the data area is cut short: " + juce::String (dataWords) + " words, but the last sample starts at word "
               + juce::String (lastStart) + " and needs at least " + juce::String (shortest);

    if (lastWords > longest)
        return "the data area of " + juce::String (dataWords) + " words is longer than the table describes: the last sample, from word "
               + juce::String (lastStart) + ", lasts " + juce::String (seconds) + " s at most";

    return {};
}
// Each sample's words run up to the next one's start, the last one's to the end of the data area.
void measureEntries (std::vector<InspectedEntry>& entries, std::int64_t dataWords)
{
    const auto base = entries.front().startAddress;
    const auto offsetOf = [base] (std::uint32_t address) { return (std::int64_t) static_cast<std::uint32_t> (address - base); };

    for (size_t k = 0; k < entries.size(); ++k)
    {
        auto& entry = entries[k];
        const auto end = k + 1 < entries.size() ? offsetOf (entries[k + 1].startAddress) : dataWords;
        entry.frameCount = end - offsetOf (entry.startAddress);

        const auto rate = rateOfPitch (entry.pitch);
        entry.sampleRate = isRealRate (rate) ? rate : 0.0;
    }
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

    image.problem = findCountProblem (bytes, image.entryCount);

    if (image.problem.isNotEmpty())
        return image;

    for (int k = 0; k < image.entryCount; ++k)
        image.entries.push_back (readEntry (bytes + k * WaveRomLayout::slotSize));

    image.problem = findDataAreaProblem (image.entries, fileSize - WaveRomLayout::headerSize);
    image.valid = image.problem.isEmpty();

    if (image.valid)
        measureEntries (image.entries, (fileSize - WaveRomLayout::headerSize) / 2);

    return image;
}

InspectedImage inspectWaveRomStream (juce::InputStream& in)
{
    std::vector<std::uint8_t> header ((size_t) WaveRomLayout::headerSize);
    const auto got = in.read (header.data(), (int) header.size());
    return inspectWaveRomImage (header.data(), (size_t) juce::jmax (0, got), in.getTotalLength());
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

    return inspectWaveRomStream (*in);
}

juce::String findProgrammingProblem (const juce::File& file)
{
    const auto image = inspectWaveRomFile (file);

    if (! image.valid)
        return "not a valid wave ROM image: " + image.problem;

    if (image.fileSize > WaveRomLayout::maxImageBytes)
        return juce::String (image.fileSize) + " bytes is more than the module's wave area of "
               + juce::String (WaveRomLayout::maxImageBytes) + " bytes";

    return {};
}
