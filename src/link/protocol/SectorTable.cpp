#include "SectorTable.h"

#include <algorithm>

namespace
{
int readLittleEndian16 (const juce::uint8* bytes) noexcept
{
    return bytes[0] | (bytes[1] << 8);
}
} // namespace

std::vector<FlashSector> readSectorTable (const void* loaderImage, std::size_t size)
{
    std::vector<FlashSector> sectors;
    const auto* bytes = static_cast<const juce::uint8*> (loaderImage);
    juce::int64 start = 0;

    for (auto entry = kSectorMapOffset; entry + kSectorMapEntrySize <= size; entry += kSectorMapEntrySize)
    {
        const auto sizeInKiB = readLittleEndian16 (bytes + entry);
        const auto count = readLittleEndian16 (bytes + entry + 2);

        if (count == 0)
            break;

        const juce::int64 sectorSize = (juce::int64) sizeInKiB * 1024;

        for (int i = 0; i < count; ++i)
        {
            sectors.push_back ({ start, sectorSize });
            start += sectorSize;
        }
    }

    return sectors;
}

int findSectorStartingAt (const std::vector<FlashSector>& sectors, juce::int64 byteOffset)
{
    const auto found = std::find_if (sectors.begin(), sectors.end(),
                                     [byteOffset] (const FlashSector& sector) { return sector.start == byteOffset; });

    return found == sectors.end() ? -1 : (int) std::distance (sectors.begin(), found);
}

WritePlan planWriteRange (const std::vector<FlashSector>& sectors, const WriteRequest& request)
{
    WritePlan plan;
    plan.firstSector = findSectorStartingAt (sectors, request.flashOffset);

    if (plan.firstSector < 0)
        return plan;

    // A file offset past the end of the file leaves nothing to write, never a negative amount
    // that would move the end of the range in front of its start.
    const auto available = std::max<juce::int64> (0, request.fileSize - request.fileOffset);

    if (request.requestedLength == 0)
    {
        plan.writeLength = available;
        plan.writeLengthChanged = true;
    }
    else if (request.requestedLength > available)
    {
        plan.writeLength = available;
        plan.lengthBeyondFile = true;
        plan.writeLengthChanged = true;
    }
    else
    {
        plan.writeLength = request.requestedLength;
    }

    auto end = request.baseAddress + plan.writeLength;

    const auto firstAtOrAfterEnd = std::find_if (sectors.begin(), sectors.end(),
                                                 [end] (const FlashSector& sector) { return sector.start >= end; });

    if (firstAtOrAfterEnd != sectors.end())
    {
        end = firstAtOrAfterEnd->start;
        plan.endSector = (int) std::distance (sectors.begin(), firstAtOrAfterEnd);
    }
    else
    {
        plan.endSector = (int) sectors.size();
        const auto flashEnd = sectors.back().start + sectors.back().size;

        if (end > flashEnd)
        {
            plan.rangeShortened = true;
            end = flashEnd;
        }
    }

    if (end - request.baseAddress != plan.writeLength)
    {
        plan.writeLength = end - request.baseAddress;
        plan.writeLengthChanged = true;
    }

    // The range was rounded up to whole sectors; what is written stays within the file's data.
    if (plan.writeLength > available)
    {
        plan.writeLength = available;
        plan.writeLengthChanged = true;
    }

    plan.endAddress = end;

    // Nothing is erased for a write of nothing: a file offset at or past the end of the file
    // leaves no byte to write, even where a page past the flash offset's still spans a sector.
    // Only such a page could also put the end in front of the first sector.
    plan.result = plan.endSector > plan.firstSector && plan.writeLength > 0 ? WritePlan::Result::erase
                                                                              : WritePlan::Result::nothingToErase;
    return plan;
}
