#include "WaveChunks.h"

#include "LittleEndian.h"

#include <array>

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

        chunkStart += chunkHeaderSize + header.getChunkSize();

        // A format chunk cut short by the end of the file would leave stale fields behind.
        if (chunkStart + WaveHeader::chunkPartSize > fileSize
            || ! readBytesAt (source, chunkStart, header.data() + WaveHeader::chunkIdOffset, WaveHeader::chunkPartSize))
            return {};
    }

    if (header.getChunkSize() > maxChunkSize)
        return {};

    return chunkStart + chunkHeaderSize + header.getChunkSize();
}

WaveDataChunks findDataChunks (juce::InputStream& source, juce::int64 position, juce::int64 fileSize, int bytesPerFrame)
{
    WaveDataChunks found;
    std::array<std::uint8_t, chunkHeaderSize> chunkHeader;

    while (position + chunkHeaderSize <= fileSize
           && readBytesAt (source, position, chunkHeader.data(), chunkHeaderSize))
    {
        const auto size = LittleEndian::readUInt32 (chunkHeader.data() + 4);

        if (size > maxChunkSize)
        {
            found.sizesUsable = false;
            return found;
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

        position = bodyStart + size + (size & 1);
    }

    return found;
}
