/*
 * Gives typed access to the raw bytes of a WAV header. Nothing is cached: every getter decodes its
 * field from the byte array, so bytes that the chunk walk writes through data() show at once. The
 * format fields mean something only while hasFormatChunkId is true, since until then the same
 * offsets hold the body of another chunk.
 */
#include "WaveHeader.h"

#include "LittleEndian.h"

#include <cstring>

bool isChunkId (const std::uint8_t* bytes, const char* id) noexcept
{
    // Exactly four bytes are compared, case and spaces included, so "fmt " needs its trailing
    // space.
    return std::memcmp (bytes, id, 4) == 0;
}

WaveHeader::WaveHeader() noexcept
{
    // The array starts zeroed, so only the fields that are not zero are written.
    std::memcpy (bytes.data() + riffIdOffset, "RIFF", 4);
    std::memcpy (bytes.data() + formTypeOffset, "WAVE", 4);
    std::memcpy (bytes.data() + chunkIdOffset, "fmt ", 4);
    // 16 is the length of the format fields, from offset 20 to the end at 36.
    LittleEndian::writeUInt32 (bytes.data() + chunkSizeOffset, 16);
    LittleEndian::writeUInt16 (bytes.data() + formatTagOffset, formatTagPcm);
}

bool WaveHeader::hasIdAt (int offset, const char* id) const noexcept
{
    return isChunkId (bytes.data() + offset, id);
}

bool WaveHeader::hasRiffId() const noexcept        { return hasIdAt (riffIdOffset, "RIFF"); }
bool WaveHeader::hasWaveFormType() const noexcept  { return hasIdAt (formTypeOffset, "WAVE"); }
bool WaveHeader::hasFormatChunkId() const noexcept { return hasIdAt (chunkIdOffset, "fmt "); }

// The size stays unsigned, so that a value of 2 GB or more compares as too large instead of
// turning negative.
std::uint32_t WaveHeader::getChunkSize() const noexcept     { return LittleEndian::readUInt32 (bytes.data() + chunkSizeOffset); }
std::uint16_t WaveHeader::getFormatTag() const noexcept     { return LittleEndian::readUInt16 (bytes.data() + formatTagOffset); }
std::uint16_t WaveHeader::getChannelCount() const noexcept  { return LittleEndian::readUInt16 (bytes.data() + channelCountOffset); }
std::uint32_t WaveHeader::getSampleRate() const noexcept    { return LittleEndian::readUInt32 (bytes.data() + sampleRateOffset); }
std::uint32_t WaveHeader::getByteRate() const noexcept      { return LittleEndian::readUInt32 (bytes.data() + byteRateOffset); }
std::uint16_t WaveHeader::getBlockAlign() const noexcept    { return LittleEndian::readUInt16 (bytes.data() + blockAlignOffset); }
std::uint16_t WaveHeader::getBitsPerSample() const noexcept { return LittleEndian::readUInt16 (bytes.data() + bitsPerSampleOffset); }

// No setter updates another field. For 16-bit mono at 44100 Hz the caller must itself set a block
// align of 2 and a byte rate of 88200.
void WaveHeader::setChannelCount (std::uint16_t value) noexcept  { LittleEndian::writeUInt16 (bytes.data() + channelCountOffset, value); }
void WaveHeader::setSampleRate (std::uint32_t value) noexcept    { LittleEndian::writeUInt32 (bytes.data() + sampleRateOffset, value); }
void WaveHeader::setByteRate (std::uint32_t value) noexcept      { LittleEndian::writeUInt32 (bytes.data() + byteRateOffset, value); }
void WaveHeader::setBlockAlign (std::uint16_t value) noexcept    { LittleEndian::writeUInt16 (bytes.data() + blockAlignOffset, value); }
void WaveHeader::setBitsPerSample (std::uint16_t value) noexcept { LittleEndian::writeUInt16 (bytes.data() + bitsPerSampleOffset, value); }
