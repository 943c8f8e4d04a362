#include "WaveChunks.h"

#include "LittleEndian.h"

#include <algorithm>
#include <array>

namespace
{
// The chunk identifiers a WAV file is likely to hold; one of them at a position is the strongest
// sign that a chunk starts there.
bool isWellKnownChunkId (const std::uint8_t* id) noexcept
{
    for (const auto* known : { "data", "fmt ", "LIST", "fact", "JUNK", "PAD ", "cue ", "smpl", "inst", "bext", "id3 ", "ID3 ", "iXML", "acid" })
        if (isChunkId (id, known))
            return true;

    return false;
}

bool isPrintableChunkId (const std::uint8_t* id) noexcept
{
    return std::all_of (id, id + 4, [] (std::uint8_t c) { return c >= 0x20 && c <= 0x7e; });
}

// An identifier as the user's message shows it: in quotes when printable, else as hex bytes.
juce::String describeChunkId (const std::uint8_t* id)
{
    if (isPrintableChunkId (id))
        return "\"" + juce::String (reinterpret_cast<const char*> (id), 4) + "\"";

    return "of bytes " + juce::String::toHexString (id, 4);
}

juce::String describeChunk (const std::uint8_t* chunkHeader, juce::int64 position, std::uint32_t size)
{
    return "the chunk " + describeChunkId (chunkHeader) + " at byte " + juce::String (position)
           + " declares " + juce::String (size) + " bytes";
}

enum class ChunkStartLikelihood
{
    none,
    printable,
    wellKnown
};

ChunkStartLikelihood chunkStartAt (juce::InputStream& source, juce::int64 position, juce::int64 fileSize)
{
    std::array<std::uint8_t, 4> id;

    if (position + chunkHeaderSize > fileSize || ! readBytesAt (source, position, id.data(), (int) id.size()))
        return ChunkStartLikelihood::none;

    if (isWellKnownChunkId (id.data()))
        return ChunkStartLikelihood::wellKnown;

    return isPrintableChunkId (id.data()) ? ChunkStartLikelihood::printable : ChunkStartLikelihood::none;
}
} // namespace

juce::int64 nextChunkStart (juce::InputStream& source, juce::int64 bodyStart, std::uint32_t size, juce::int64 fileSize)
{
    const auto unpadded = bodyStart + size;

    if ((size & 1) == 0)
        return unpadded;

    // RIFF puts a pad byte behind a chunk of odd size, and most writers do; some leave it out.
    // The position that looks more like the start of a chunk wins, the padded one when both look
    // alike. Printable characters alone are not enough: "data" written without its pad byte leaves
    // "ata" and the low byte of its size at the padded position, which is printable for many sizes.
    const auto padded = unpadded + 1;
    return chunkStartAt (source, unpadded, fileSize) > chunkStartAt (source, padded, fileSize) ? unpadded : padded;
}

bool readBytesAt (juce::InputStream& source, juce::int64 position, void* destination, int numBytes)
{
    if (position < 0 || numBytes < 0 || ! source.setPosition (position))
        return false;

    auto* bytes = static_cast<char*> (destination);
    int bytesRead = 0;

    // A stream may deliver a large read in parts.
    while (bytesRead < numBytes)
    {
        const auto got = source.read (bytes + bytesRead, numBytes - bytesRead);

        if (got <= 0)
            return false;

        bytesRead += got;
    }

    return true;
}

std::optional<juce::int64> readFormatChunk (juce::InputStream& source, juce::int64 fileSize, WaveHeader& header)
{
    if (! readBytesAt (source, 0, header.data(), WaveHeader::size))
        return {};

    if (! header.hasRiffId() || ! header.hasWaveFormType())
        return {};

    juce::int64 chunkStart = WaveHeader::chunkIdOffset;

    while (! header.hasFormatChunkId())
    {
        if (header.getChunkSize() > maxChunkSize)
            return {};

        chunkStart = nextChunkStart (source, chunkStart + chunkHeaderSize, header.getChunkSize(), fileSize);

        // A format chunk cut short by the end of the file would leave stale fields behind.
        if (chunkStart + WaveHeader::chunkPartSize > fileSize
            || ! readBytesAt (source, chunkStart, header.data() + WaveHeader::chunkIdOffset, WaveHeader::chunkPartSize))
            return {};
    }

    if (header.getChunkSize() > maxChunkSize)
        return {};

    return nextChunkStart (source, chunkStart + chunkHeaderSize, header.getChunkSize(), fileSize);
}

WaveDataChunks findDataChunks (juce::InputStream& source, juce::int64 position, juce::int64 fileSize, int bytesPerFrame)
{
    WaveDataChunks found;
    std::array<std::uint8_t, chunkHeaderSize> chunkHeader;

    // The chunk that led the walk to `position`, for a message when no chunk is there.
    std::array<std::uint8_t, chunkHeaderSize> previousHeader {};
    juce::int64 previousPosition = -1;

    const auto stop = [&] (const juce::String& because)
    {
        found.stoppedBecause = because;
        return found;
    };

    const auto previousEndsHere = [&]
    {
        return describeChunk (previousHeader.data(), previousPosition, LittleEndian::readUInt32 (previousHeader.data() + 4))
               + ", which end at byte " + juce::String (position);
    };

    while (position < fileSize)
    {
        const auto stepped = previousPosition >= 0;

        if (position + chunkHeaderSize > fileSize)
            return stepped ? stop (previousEndsHere() + ", " + juce::String (fileSize - position)
                                   + " bytes before the end of the file: too few for a chunk")
                           : found;

        if (! readBytesAt (source, position, chunkHeader.data(), chunkHeaderSize))
            return stop ("the file could not be read at byte " + juce::String (position));

        // A size that lands inside another chunk's body (a "smpl" whose size runs over the data
        // chunk, say) would have the walk take sample values for chunk sizes.
        if (stepped && ! isPrintableChunkId (chunkHeader.data()))
            return stop (previousEndsHere() + ", where no chunk starts");

        const auto size = LittleEndian::readUInt32 (chunkHeader.data() + 4);

        if (size > maxChunkSize)
        {
            found.sizesUsable = false;
            return stop (describeChunk (chunkHeader.data(), position, size) + ", 2 GB or more, which the reader does not take");
        }

        const auto bodyStart = position + chunkHeaderSize;

        if (isChunkId (chunkHeader.data(), "data"))
        {
            // The declared size never decides how much is read: a chunk that runs past the end
            // of the file gives the bytes that are there.
            const WaveDataChunk chunk { bodyStart, juce::jmin<juce::int64> (size, fileSize - bodyStart) };

            if (! found.firstWithFrames && chunk.bytesPresent >= bytesPerFrame)
                found.firstWithFrames = chunk;

            found.last = chunk;
        }
        else if (bodyStart + size > fileSize)
        {
            return stop (describeChunk (chunkHeader.data(), position, size) + ", but only "
                         + juce::String (fileSize - bodyStart) + " follow it in the file");
        }

        previousHeader = chunkHeader;
        previousPosition = position;
        position = nextChunkStart (source, bodyStart, size, fileSize);
    }

    return found;
}
