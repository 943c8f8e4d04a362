#pragma once

#include <array>
#include <cstdint>

// The first 36 bytes of a canonical WAV file: the RIFF header and one chunk's identifier, size
// and first 16 body bytes, which make up the format fields when that chunk is "fmt ". The reader
// keeps it as its working copy. Every number in it is little-endian whatever the format tag says;
// the tag governs the byte order of the sample data only.
//
//   offset  size  field
//        0     4  "RIFF"
//        4     4  RIFF size (ignored)
//        8     4  "WAVE"
//       12     4  chunk identifier, "fmt " once the format chunk is found
//       16     4  chunk size
//       20     2  format tag
//       22     2  channel count
//       24     4  sample rate
//       28     4  byte rate (ignored)
//       32     2  block align (ignored)
//       34     2  bits per sample
class WaveHeader final
{
public:
    static constexpr int size = 36;
    static constexpr int riffIdOffset = 0;
    static constexpr int riffSizeOffset = 4;
    static constexpr int formTypeOffset = 8;
    static constexpr int chunkIdOffset = 12;
    static constexpr int chunkSizeOffset = 16;
    static constexpr int formatTagOffset = 20;
    static constexpr int channelCountOffset = 22;
    static constexpr int sampleRateOffset = 24;
    static constexpr int byteRateOffset = 28;
    static constexpr int blockAlignOffset = 32;
    static constexpr int bitsPerSampleOffset = 34;

    // The bytes from the chunk identifier to the end: what one step of the walk to the format
    // chunk reads (an 8-byte chunk header and 16 body bytes).
    static constexpr int chunkPartSize = size - chunkIdOffset;

    static constexpr std::uint16_t formatTagPcm = 1;
    static constexpr std::uint16_t formatTagBigEndianPcm = 0xFE02;
    static constexpr std::uint16_t formatTagExtensible = 0xFFFE;

    // "RIFF", 0, "WAVE", "fmt ", 16, format tag 1, zeros elsewhere.
    WaveHeader() noexcept;

    std::uint8_t* data() noexcept { return bytes.data(); }
    const std::uint8_t* data() const noexcept { return bytes.data(); }

    bool hasRiffId() const noexcept;
    bool hasWaveFormType() const noexcept;
    bool hasFormatChunkId() const noexcept;

    std::uint32_t getChunkSize() const noexcept;
    std::uint16_t getFormatTag() const noexcept;
    std::uint16_t getChannelCount() const noexcept;
    std::uint32_t getSampleRate() const noexcept;
    std::uint32_t getByteRate() const noexcept;
    std::uint16_t getBlockAlign() const noexcept;
    std::uint16_t getBitsPerSample() const noexcept;

    void setChannelCount (std::uint16_t value) noexcept;
    void setSampleRate (std::uint32_t value) noexcept;
    void setByteRate (std::uint32_t value) noexcept;
    void setBlockAlign (std::uint16_t value) noexcept;
    void setBitsPerSample (std::uint16_t value) noexcept;

private:
    bool hasIdAt (int offset, const char* id) const noexcept;

    std::array<std::uint8_t, size> bytes {};
};

// True when the four bytes at `bytes` are the ASCII identifier `id`.
bool isChunkId (const std::uint8_t* bytes, const char* id) noexcept;
