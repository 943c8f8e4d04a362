#pragma once

#include <juce_core/juce_core.h>

#include <vector>

// The module's flash sectors as its loader describes them. The loader's sector map begins at byte
// 16: entries of a 16-bit little-endian size in KiB and a 16-bit little-endian count, up to the
// first entry whose count is 0; each sector starts where the one before it ends. The module reads
// the map with code of its own, so that a mistake in the host's reading is caught, not shared.
// Sectors past the 2^28 words the protocol can address are left out.
class FlashLayout final
{
public:
    FlashLayout() = default;

    static FlashLayout fromLoader (const void* loader, std::size_t size);

    int getNumSectors() const noexcept { return boundaries.empty() ? 0 : (int) boundaries.size() - 1; }

    // Bytes from the first sector's start to the last sector's end; 0 before a loader arrived.
    juce::uint64 getSize() const noexcept { return boundaries.empty() ? 0 : boundaries.back(); }

    juce::uint64 getSectorStart (int index) const { return boundaries[(std::size_t) index]; }
    juce::uint64 getSectorSize (int index) const { return boundaries[(std::size_t) index + 1] - boundaries[(std::size_t) index]; }

    // The sector that starts at this byte, or -1.
    int findSectorStartingAt (juce::uint64 byteAddress) const noexcept;

    // The sector that holds this byte, or -1 outside the flash.
    int findSectorHolding (juce::uint64 byteAddress) const noexcept;

    bool contains (juce::uint64 byteAddress, juce::uint64 numBytes) const noexcept;

private:
    // The start of every sector, then the end of the last.
    std::vector<juce::uint64> boundaries;
};
