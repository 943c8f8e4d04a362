#include "SampleDecoding.h"

#include <cstddef>

namespace
{
// Sign-extends a 24-bit value held in the low bits of a 32-bit one (bit 23 copied upwards),
// written without shifts of negative numbers.
constexpr std::int32_t signExtend24 (std::uint32_t value) noexcept
{
    return static_cast<std::int32_t> ((value & 0xffffffu) ^ 0x800000u) - 0x800000;
}

// The bytes of one sample combined into an unsigned value, most significant byte first or last.
template <int numBytes, bool mostSignificantFirst>
std::uint32_t combineBytes (const std::uint8_t* bytes) noexcept
{
    std::uint32_t value = 0;

    for (int i = 0; i < numBytes; ++i)
    {
        const auto byte = static_cast<std::uint32_t> (bytes[mostSignificantFirst ? i : numBytes - 1 - i]);
        value = (value << 8) | byte;
    }

    return value;
}

template <int numBytes, bool mostSignificantFirst>
struct SampleCodec
{
    static constexpr int bytesPerSample = numBytes;

    static std::int32_t decode (const std::uint8_t* bytes) noexcept
    {
        const auto value = combineBytes<numBytes, mostSignificantFirst> (bytes);

        if constexpr (numBytes == 2)
            return signExtend24 (value << 8);
        else if constexpr (numBytes == 3)
            return signExtend24 (value);
        else
            return signExtend24 (value >> 8);
    }
};

// Eight-bit samples are unsigned with 128 as silence, whatever the format tag says.
struct UnsignedByteCodec
{
    static constexpr int bytesPerSample = 1;

    static std::int32_t decode (const std::uint8_t* bytes) noexcept
    {
        return (static_cast<std::int32_t> (bytes[0]) - 128) * 65536;
    }
};

// Mono and stereo get loops of their own, so that the compiler sees a fixed frame size; they are
// the only layouts the reader accepts, the general loop covers anything else.
template <typename Codec>
void decodeFrames (const std::uint8_t* source, int numFrames, int numChannels, std::int32_t* const* channels) noexcept
{
    constexpr int step = Codec::bytesPerSample;

    if (numChannels == 1)
    {
        auto* mono = channels[0];

        for (int frame = 0; frame < numFrames; ++frame)
            mono[frame] = Codec::decode (source + static_cast<std::size_t> (frame) * step);
    }
    else if (numChannels == 2)
    {
        auto* left = channels[0];
        auto* right = channels[1];

        for (int frame = 0; frame < numFrames; ++frame)
        {
            const auto* bytes = source + static_cast<std::size_t> (frame) * 2 * step;
            left[frame] = Codec::decode (bytes);
            right[frame] = Codec::decode (bytes + step);
        }
    }
    else
    {
        for (int frame = 0; frame < numFrames; ++frame)
            for (int channel = 0; channel < numChannels; ++channel)
                channels[channel][frame] = Codec::decode (source + (static_cast<std::size_t> (frame) * numChannels + channel) * step);
    }
}

template <int numBytes>
void decodeMultiByteFrames (const std::uint8_t* source, int numFrames, int numChannels, SampleByteOrder order,
                            std::int32_t* const* channels) noexcept
{
    if (order == SampleByteOrder::mostSignificantFirst)
        decodeFrames<SampleCodec<numBytes, true>> (source, numFrames, numChannels, channels);
    else
        decodeFrames<SampleCodec<numBytes, false>> (source, numFrames, numChannels, channels);
}
} // namespace

void decodeInterleavedSamples (const std::uint8_t* source,
                               int numFrames,
                               int numChannels,
                               int bytesPerSample,
                               SampleByteOrder order,
                               std::int32_t* const* channels) noexcept
{
    switch (bytesPerSample)
    {
        case 1: decodeFrames<UnsignedByteCodec> (source, numFrames, numChannels, channels); break;
        case 2: decodeMultiByteFrames<2> (source, numFrames, numChannels, order, channels); break;
        case 3: decodeMultiByteFrames<3> (source, numFrames, numChannels, order, channels); break;
        case 4: decodeMultiByteFrames<4> (source, numFrames, numChannels, order, channels); break;
        default: break;
    }
}
