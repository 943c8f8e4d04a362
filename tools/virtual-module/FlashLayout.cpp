#include "FlashLayout.h"

#include <algorithm>

namespace
{
constexpr std::size_t mapOffset = 16;
constexpr std::size_t entryBytes = 4;
constexpr juce::uint64 addressableBytes = (juce::uint64) 1 << 29;

unsigned int littleEndian16 (const juce::uint8* at) noexcept
{
    return (unsigned int) at[0] | ((unsigned int) at[1] << 8);
}
} // namespace

FlashLayout FlashLayout::fromLoader (const void* loader, std::size_t size)
{
    FlashLayout layout;
    const auto* bytes = static_cast<const juce::uint8*> (loader);
    juce::uint64 end = 0;

    for (auto entry = mapOffset; entry + entryBytes <= size; entry += entryBytes)
    {
        const auto sectorBytes = (juce::uint64) littleEndian16 (bytes + entry) * 1024;
        const auto count = littleEndian16 (bytes + entry + 2);

        if (count == 0)
            break;

        for (unsigned int i = 0; i < count && sectorBytes > 0 && end + sectorBytes <= addressableBytes; ++i)
        {
            if (layout.boundaries.empty())
                layout.boundaries.push_back (0);

            end += sectorBytes;
            layout.boundaries.push_back (end);
        }
    }

    return layout;
}

int FlashLayout::findSectorStartingAt (juce::uint64 byteAddress) const noexcept
{
    const auto sector = findSectorHolding (byteAddress);
    return sector >= 0 && getSectorStart (sector) == byteAddress ? sector : -1;
}

int FlashLayout::findSectorHolding (juce::uint64 byteAddress) const noexcept
{
    if (byteAddress >= getSize())
        return -1;

    const auto after = std::upper_bound (boundaries.begin(), boundaries.end(), byteAddress);
    return (int) std::distance (boundaries.begin(), after) - 1;
}

bool FlashLayout::contains (juce::uint64 byteAddress, juce::uint64 numBytes) const noexcept
{
    return byteAddress <= getSize() && numBytes <= getSize() - byteAddress;
}
