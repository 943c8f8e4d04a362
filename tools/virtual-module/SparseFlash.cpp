#include "SparseFlash.h"

#include <algorithm>
#include <array>
#include <bitset>
#include <vector>

struct SparseFlash::Page
{
    explicit Page (juce::uint64 index)
    {
        for (std::size_t i = 0; i < pageSize; ++i)
            bytes[i] = earlierContent (index * pageSize + i);
    }

    std::array<juce::uint8, pageSize> bytes;
    std::bitset<pageSize> erased;
    std::bitset<pageSize> written;
};

SparseFlash::SparseFlash() = default;
SparseFlash::~SparseFlash() = default;

bool SparseFlash::contains (juce::uint64 byteAddress, juce::uint64 numBytes) noexcept
{
    return byteAddress <= addressSpace && numBytes <= addressSpace - byteAddress;
}

juce::uint8 SparseFlash::earlierContent (juce::uint64 byteAddress) noexcept
{
    // A mix of the address's bits, so that neighbouring bytes, sectors and images all differ.
    auto x = byteAddress * 0x9E3779B97F4A7C15ull;
    x ^= x >> 29;
    x *= 0xBF58476D1CE4E5B9ull;
    return (juce::uint8) (x >> 56);
}

template <typename Visit>
void SparseFlash::forEachPagePart (juce::uint64 byteAddress, std::size_t numBytes, Visit&& visit)
{
    for (std::size_t done = 0; done < numBytes;)
    {
        const auto address = byteAddress + done;
        const auto index = address / pageSize;
        const auto offset = (std::size_t) (address % pageSize);
        const auto count = std::min (numBytes - done, pageSize - offset);

        visit (index, offset, done, count);
        done += count;
    }
}

const SparseFlash::Page* SparseFlash::findPage (juce::uint64 index) const
{
    const auto found = pages.find (index);
    return found == pages.end() ? nullptr : found->second.get();
}

SparseFlash::Page& SparseFlash::touch (juce::uint64 index)
{
    auto& page = pages[index];

    if (page == nullptr)
        page = std::make_unique<Page> (index);

    return *page;
}

juce::String SparseFlash::erase (juce::uint64 byteAddress, juce::uint64 numBytes)
{
    jassert (contains (byteAddress, numBytes));

    if (keeper)
        if (auto problem = keeper (ChangeKind::erase, byteAddress, nullptr, (std::size_t) numBytes); problem.isNotEmpty())
            return problem;

    forEachPagePart (byteAddress, (std::size_t) numBytes, [&] (juce::uint64 index, std::size_t offset, std::size_t, std::size_t count)
    {
        auto& page = touch (index);
        std::fill_n (page.bytes.begin() + (std::ptrdiff_t) offset, count, (juce::uint8) 0xFF);

        for (auto i = offset; i < offset + count; ++i)
        {
            page.erased.set (i);
            page.written.reset (i);
        }
    });

    return {};
}

std::optional<SparseFlash::Obstacle> SparseFlash::findObstacleToWriting (juce::uint64 byteAddress, std::size_t numBytes) const
{
    std::optional<Obstacle> found;

    forEachPagePart (byteAddress, numBytes, [&] (juce::uint64 index, std::size_t offset, std::size_t, std::size_t count)
    {
        if (found)
            return;

        const auto* page = findPage (index);

        for (auto i = offset; i < offset + count && ! found; ++i)
        {
            const auto address = index * pageSize + i;

            if (page == nullptr || ! page->erased[i])
                found = Obstacle { Obstacle::Kind::notErased, address };
            else if (page->written[i])
                found = Obstacle { Obstacle::Kind::writtenSinceErase, address };
        }
    });

    return found;
}

juce::String SparseFlash::write (juce::uint64 byteAddress, const juce::uint8* data, std::size_t numBytes)
{
    jassert (contains (byteAddress, numBytes));

    if (keeper)
        if (auto problem = keeper (ChangeKind::write, byteAddress, data, numBytes); problem.isNotEmpty())
            return problem;

    forEachPagePart (byteAddress, numBytes, [&] (juce::uint64 index, std::size_t offset, std::size_t from, std::size_t count)
    {
        auto& page = touch (index);
        std::copy (data + from, data + from + count, page.bytes.begin() + (std::ptrdiff_t) offset);

        for (auto i = offset; i < offset + count; ++i)
            page.written.set (i);
    });

    return {};
}

void SparseFlash::read (juce::uint64 byteAddress, juce::uint8* destination, std::size_t numBytes) const
{
    jassert (contains (byteAddress, numBytes));

    forEachPagePart (byteAddress, numBytes, [&] (juce::uint64 index, std::size_t offset, std::size_t to, std::size_t count)
    {
        if (const auto* page = findPage (index))
        {
            std::copy_n (page->bytes.begin() + (std::ptrdiff_t) offset, count, destination + to);
            return;
        }

        for (std::size_t i = 0; i < count; ++i)
            destination[to + i] = earlierContent (index * pageSize + offset + i);
    });
}

void SparseFlash::forEachChangeFromStart (const ChangeVisitor& visit) const
{
    std::vector<juce::uint64> indices;

    for (const auto& entry : pages)
        indices.push_back (entry.first);

    std::sort (indices.begin(), indices.end());

    // Every byte programmed since its erase is erased too, so the erases can all come first.
    // Neighbouring erased runs make one erase; the programmed bytes go page by page.
    juce::uint64 eraseStart = 0, eraseEnd = 0;

    const auto eraseRun = [&] (juce::uint64 start, juce::uint64 end)
    {
        if (start != eraseEnd)
        {
            if (eraseEnd > eraseStart)
                visit (ChangeKind::erase, eraseStart, nullptr, (std::size_t) (eraseEnd - eraseStart));

            eraseStart = start;
        }

        eraseEnd = end;
    };

    const auto forEachRun = [] (const std::bitset<pageSize>& bits, auto&& run)
    {
        for (std::size_t start = 0; start < pageSize;)
        {
            if (! bits[start])
            {
                ++start;
                continue;
            }

            auto end = start;

            while (end < pageSize && bits[end])
                ++end;

            run (start, end);
            start = end;
        }
    };

    for (const auto index : indices)
        forEachRun (pages.at (index)->erased, [&] (std::size_t start, std::size_t end)
        {
            eraseRun (index * pageSize + start, index * pageSize + end);
        });

    if (eraseEnd > eraseStart)
        visit (ChangeKind::erase, eraseStart, nullptr, (std::size_t) (eraseEnd - eraseStart));

    for (const auto index : indices)
    {
        const auto& page = *pages.at (index);

        forEachRun (page.written, [&] (std::size_t start, std::size_t end)
        {
            visit (ChangeKind::write, index * pageSize + start, page.bytes.data() + start, end - start);
        });
    }
}
