#include "support/WavFileBuilder.h"

namespace
{
void appendUInt16 (Bytes& bytes, std::uint32_t value)
{
    bytes.push_back (static_cast<std::uint8_t> (value & 0xff));
    bytes.push_back (static_cast<std::uint8_t> ((value >> 8) & 0xff));
}

void appendUInt32 (Bytes& bytes, std::uint32_t value)
{
    appendUInt16 (bytes, value & 0xffff);
    appendUInt16 (bytes, value >> 16);
}

void appendId (Bytes& bytes, const juce::String& id)
{
    jassert (id.length() == 4);

    for (int i = 0; i < 4; ++i)
        bytes.push_back (static_cast<std::uint8_t> (id[i]));
}

Bytes samplesInOrder (int bytesPerSample, const std::vector<std::int64_t>& values, bool mostSignificantFirst)
{
    Bytes bytes;

    for (auto value : values)
    {
        const auto bits = static_cast<std::uint64_t> (value);

        for (int i = 0; i < bytesPerSample; ++i)
        {
            const auto byteIndex = mostSignificantFirst ? bytesPerSample - 1 - i : i;
            bytes.push_back (static_cast<std::uint8_t> ((bits >> (8 * byteIndex)) & 0xff));
        }
    }

    return bytes;
}
} // namespace

Bytes formatChunkBody (const WaveFormatFields& fields)
{
    // Samples of 12 or 20 bits take whole bytes, 2 or 3, as writers store them.
    const auto blockAlign = static_cast<std::uint32_t> (fields.channels * ((fields.bitsPerSample + 7) / 8));

    Bytes body;
    appendUInt16 (body, fields.formatTag);
    appendUInt16 (body, fields.channels);
    appendUInt32 (body, fields.sampleRate);
    appendUInt32 (body, fields.sampleRate * blockAlign);
    appendUInt16 (body, blockAlign);
    appendUInt16 (body, fields.bitsPerSample);
    body.resize (body.size() + static_cast<std::size_t> (fields.extensionBytes), 0);
    return body;
}

Bytes unsignedBytes (std::initializer_list<int> values)
{
    Bytes bytes;

    for (auto value : values)
        bytes.push_back (static_cast<std::uint8_t> (value));

    return bytes;
}

Bytes littleEndianSamples (int bytesPerSample, const std::vector<std::int64_t>& values)
{
    return samplesInOrder (bytesPerSample, values, false);
}

Bytes bigEndianSamples (int bytesPerSample, const std::vector<std::int64_t>& values)
{
    return samplesInOrder (bytesPerSample, values, true);
}

WavFileBuilder& WavFileBuilder::chunkDeclaring (const char* id, std::uint32_t declaredSize, const Bytes& body)
{
    appendId (chunks, id);
    appendUInt32 (chunks, declaredSize);
    chunks.insert (chunks.end(), body.begin(), body.end());
    return *this;
}

WavFileBuilder& WavFileBuilder::unpaddedChunk (const char* id, const Bytes& body)
{
    return chunkDeclaring (id, static_cast<std::uint32_t> (body.size()), body);
}

WavFileBuilder& WavFileBuilder::chunk (const char* id, const Bytes& body)
{
    unpaddedChunk (id, body);

    if (body.size() % 2 != 0)
        chunks.push_back (0);

    return *this;
}

WavFileBuilder& WavFileBuilder::riffId (const char* id)
{
    riff = id;
    return *this;
}

WavFileBuilder& WavFileBuilder::formType (const char* id)
{
    wave = id;
    return *this;
}

Bytes WavFileBuilder::bytes() const
{
    Bytes file;
    appendId (file, riff);
    appendUInt32 (file, static_cast<std::uint32_t> (4 + chunks.size()));
    appendId (file, wave);
    file.insert (file.end(), chunks.begin(), chunks.end());
    return file;
}

juce::String WavFileBuilder::writeTo (const juce::File& file) const
{
    const auto content = bytes();
    file.replaceWithData (content.data(), content.size());
    return file.getFullPathName();
}

Bytes waveFile (const WaveFormatFields& fields, const Bytes& samples)
{
    return WavFileBuilder().format (fields).data (samples).bytes();
}
