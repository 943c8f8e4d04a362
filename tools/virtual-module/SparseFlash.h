#pragma once

#include <juce_core/juce_core.h>

#include <memory>
#include <optional>
#include <vector>

// The module's flash: 1536 sectors of 128 KiB. A sector takes memory only once it is erased or
// written; untouched sectors read as erased (0xFF). Like real flash, a byte can be written once
// after each erase of its sector; the flash remembers which bytes were written since.
class SparseFlash final
{
public:
    static constexpr int sectorCount = 1536;
    static constexpr juce::uint32 sectorSize = 128 * 1024;
    static constexpr juce::uint64 size = (juce::uint64) sectorCount * sectorSize;

    SparseFlash();
    ~SparseFlash();

    static bool contains (juce::uint64 byteAddress, juce::uint64 numBytes) noexcept;

    void eraseSector (int index);

    // The first byte of the range that was written since its sector's last erase.
    std::optional<juce::uint64> findWrittenByte (juce::uint64 byteAddress, std::size_t numBytes) const;

    // The range must lie inside the flash; callers check the rules first.
    void write (juce::uint64 byteAddress, const juce::uint8* data, std::size_t numBytes);
    void read (juce::uint64 byteAddress, juce::uint8* destination, std::size_t numBytes) const;

    int allocatedSectorCount() const noexcept;

private:
    struct Sector;

    std::vector<std::unique_ptr<Sector>> sectors;

    Sector& touch (int index);

    // Calls visit (sector index, offset in sector, offset in range, count) for each sector's part.
    template <typename Visit>
    static void forEachSectorPart (juce::uint64 byteAddress, std::size_t numBytes, Visit&& visit);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SparseFlash)
};
