#include "WaveFormatTag.h"

namespace
{
// The tags of the encodings that WAV files are found in; the registry holds hundreds more, which
// no program of ours has met.
const char* nameOfFormatTag (std::uint16_t formatTag)
{
    switch (formatTag)
    {
        case 0x0001: return "PCM";
        case 0x0002: return "ADPCM";
        case 0x0003: return "IEEE float";
        case 0x0006: return "A-law";
        case 0x0007: return "u-law";
        case 0x0011: return "IMA ADPCM";
        case 0x0055: return "MPEG layer 3";
        case 0xFE02: return "big-endian PCM";
        case 0xFFFE: return "extensible";
        default:     return nullptr;
    }
}
} // namespace

juce::String describeFormatTag (std::uint16_t formatTag)
{
    const auto number = "0x" + juce::String::toHexString (formatTag).toUpperCase().paddedLeft ('0', 4);

    if (const auto* name = nameOfFormatTag (formatTag))
        return number + " (" + name + ")";

    return number;
}
