#include "SparseFlash.h"

#include <algorithm>

struct SparseFlash::Sector
{
    std::vector<juce::uint8> bytes = std::vector<juce::uint8> (sectorSize, 0xFF);
    std::vector<bool> written = std::vector<bool> (sectorSize, false);
};

SparseFlash::SparseFlash()
    : sectors ((std::size_t) sectorCount)
{
}

SparseFlash::~SparseFlash() = default;

bool SparseFlash::contains (juce::uint64 byteAddress, juce::uint64 numBytes) noexcept
{
    return byteAddress <= size && numBytes <= size - byteAddress;
}

template <typename Visit>
void SparseFlash::forEachSectorPart (juce::uint64 byteAddress, std::size_t numBytes, Visit&& visit)
{
    for (std::size_t done = 0; done < numBytes;)
    {
        const auto address = byteAddress + done;
        const auto index = (int) (address / sectorSize);
        const auto offset = (std::size_t) (address % sectorSize);
        const auto count = std::min (numBytes - done, (std::size_t) sectorSize - offset);

        visit (index, offset, done, count);
        done += count;
    }
}

SparseFlash::Sector& SparseFlash::touch (int index)
{
    auto& sector = sectors[(std::size_t) index];

    if (sector == nullptr)
        sector = std::make_unique<Sector>();

    return *sector;
}

void SparseFlash::eraseSector (int index)
{
    auto& sector = touch (index);
    std::fill (sector.bytes.begin(), sector.bytes.end(), (juce::uint8) 0xFF);
    std::fill (sector.written.begin(), sector.written.end(), false);
}

std::optional<juce::uint64> SparseFlash::findWrittenByte (juce::uint64 byteAddress, std::size_t numBytes) const
{
    std::optional<juce::uint64> found;

    forEachSectorPart (byteAddress, numBytes, [&] (int index, std::size_t offset, std::size_t, std::size_t count)
    {
        const auto* sector = sectors[(std::size_t) index].get();

        if (found || sector == nullptr)
            return;

        const auto begin = sector->written.begin() + (std::ptrdiff_t) offset;
        const auto hit = std::find (begin, begin + (std::ptrdiff_t) count, true);

        if (hit != begin + (std::ptrdiff_t) count)
            found = (juce::uint64) index * sectorSize + (juce::uint64) (hit - sector->written.begin());
    });

    return found;
}

void SparseFlash::write (juce::uint64 byteAddress, const juce::uint8* data, std::size_t numBytes)
{
    jassert (contains (byteAddress, numBytes));

    forEachSectorPart (byteAddress, numBytes, [&] (int index, std::size_t offset, std::size_t from, std::size_t count)
    {
        auto& sector = touch (index);
        std::copy (data + from, data + from + count, sector.bytes.begin() + (std::ptrdiff_t) offset);
        std::fill (sector.written.begin() + (std::ptrdiff_t) offset,
                   sector.written.begin() + (std::ptrdiff_t) (offset + count),
                   true);
    });
}

void SparseFlash::read (juce::uint64 byteAddress, juce::uint8* destination, std::size_t numBytes) const
{
    jassert (contains (byteAddress, numBytes));

    forEachSectorPart (byteAddress, numBytes, [&] (int index, std::size_t offset, std::size_t to, std::size_t count)
    {
        if (const auto* sector = sectors[(std::size_t) index].get())
            std::copy (sector->bytes.begin() + (std::ptrdiff_t) offset,
                       sector->bytes.begin() + (std::ptrdiff_t) (offset + count),
                       destination + to);
        else
            std::fill (destination + to, destination + to + count, (juce::uint8) 0xFF);
    });
}

int SparseFlash::allocatedSectorCount() const noexcept
{
    return (int) std::count_if (sectors.begin(), sectors.end(), [] (const auto& sector) { return sector != nullptr; });
}
