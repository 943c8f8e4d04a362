#include "link/protocol/SectorTable.h"

#include <TorveskResources.h>

#include <gtest/gtest.h>

// The sector map of a loader image and the range arithmetic of a write.

namespace
{
constexpr juce::int64 kib128 = 128 * 1024;
constexpr juce::int64 imageOffset = 0xA020000;  // byte address of sector 1281
constexpr int imageSector = 1281;
constexpr juce::int64 jobLength = 0xC70000 * 2;  // the job's requested length in bytes

// A loader image of 64 bytes whose sector map holds these (KiB, count) entries and then a 0 count.
std::vector<juce::uint8> loaderWithMap (std::initializer_list<std::pair<int, int>> entries)
{
    std::vector<juce::uint8> image (64, 0xFF);
    auto at = kSectorMapOffset;

    for (const auto& [kib, count] : entries)
    {
        image[at] = (juce::uint8) (kib & 0xFF);
        image[at + 1] = (juce::uint8) (kib >> 8);
        image[at + 2] = (juce::uint8) (count & 0xFF);
        image[at + 3] = (juce::uint8) (count >> 8);
        at += kSectorMapEntrySize;
    }

    image[at + 2] = 0;
    image[at + 3] = 0;
    return image;
}

std::vector<FlashSector> productSectors()
{
    return readSectorTable (BinaryData::loaderdefault_bin, (std::size_t) BinaryData::loaderdefault_binSize);
}
} // namespace

TEST (SectorTable, ProductLoaders_Describe1536SectorsOf128KiB)
{
    for (const auto* loader : { BinaryData::loaderdefault_bin, BinaryData::loaderdovri90_bin })
    {
        const auto sectors = readSectorTable (loader, 4096);

        ASSERT_EQ (sectors.size(), 1536u);
        EXPECT_EQ (sectors.front().start, 0);
        EXPECT_EQ (sectors[imageSector].start, imageOffset);
        EXPECT_EQ (sectors.back().start + sectors.back().size, 1536 * kib128);
    }
}

TEST (SectorTable, MixedEntries_RunOnFromTheEndOfThePrevious)
{
    const auto image = loaderWithMap ({ { 8, 2 }, { 64, 1 }, { 300, 1 } });
    const auto sectors = readSectorTable (image.data(), image.size());

    ASSERT_EQ (sectors.size(), 4u);
    EXPECT_EQ (sectors[1].start, 8 * 1024);
    EXPECT_EQ (sectors[2].start, 16 * 1024);
    EXPECT_EQ (sectors[2].size, 64 * 1024);
    EXPECT_EQ (sectors[3].start, 80 * 1024);
    EXPECT_EQ (sectors[3].size, 300 * 1024);  // a size above 255 KiB needs the high byte
}

TEST (SectorTable, MapEndingEarlyOrCutOff_YieldsWhatItHolds)
{
    const auto empty = loaderWithMap ({});
    EXPECT_TRUE (readSectorTable (empty.data(), empty.size()).empty());

    auto cut = loaderWithMap ({ { 4, 3 } });
    EXPECT_EQ (readSectorTable (cut.data(), kSectorMapOffset + 4).size(), 3u);  // stops at the end, not past it
    EXPECT_TRUE (readSectorTable (cut.data(), kSectorMapOffset + 3).empty());   // no whole entry
    EXPECT_TRUE (readSectorTable (nullptr, 0).empty());
}

// The ranges a write can ask for, on the product's 1536 sectors of 128 KiB.
struct PlanCase
{
    const char* name;
    juce::int64 flashOffset;
    juce::int64 fileSize;
    juce::int64 requestedLength;
    WritePlan::Result result;
    int sectors;             // erased, from firstSector on
    juce::int64 writeLength;
    bool beyondFile, shortened, changed;
};

void PrintTo (const PlanCase& testCase, std::ostream* out) { *out << testCase.name; }


class PlanWrite : public testing::TestWithParam<PlanCase> {};

TEST_P (PlanWrite, RoundsTheEraseUpAndKeepsTheWriteWithinTheFile)
{
    const auto& c = GetParam();
    const auto plan = planWriteRange (productSectors(), { c.flashOffset, c.flashOffset, 0, c.fileSize, c.requestedLength });

    EXPECT_EQ (plan.result, c.result);
    EXPECT_EQ (plan.lengthBeyondFile, c.beyondFile);
    EXPECT_EQ (plan.rangeShortened, c.shortened);
    EXPECT_EQ (plan.writeLengthChanged, c.changed);

    if (c.result == WritePlan::Result::notSectorStart)
        return;

    EXPECT_EQ (plan.endSector - plan.firstSector, c.sectors);
    EXPECT_EQ (plan.writeLength, c.writeLength);
    EXPECT_EQ (plan.endAddress - c.flashOffset, c.sectors * kib128);
}

INSTANTIATE_TEST_SUITE_P (Ranges, PlanWrite, testing::Values (
    PlanCase { "SmallImage", imageOffset, 5000, jobLength, WritePlan::Result::erase, 1, 5000, true, false, true },
    PlanCase { "OneByteIntoTheSecondSector", imageOffset, kib128 + 1, jobLength, WritePlan::Result::erase, 2, kib128 + 1, true, false, true },
    PlanCase { "WholeSectors", imageOffset, 3 * kib128, jobLength, WritePlan::Result::erase, 3, 3 * kib128, true, false, true },
    PlanCase { "EmptyFile", imageOffset, 0, jobLength, WritePlan::Result::nothingToErase, 0, 0, true, false, true },
    PlanCase { "FileLargerThanTheJob", imageOffset, 28 * 1024 * 1024, jobLength, WritePlan::Result::erase, 199, jobLength, false, false, false },
    PlanCase { "LengthZeroTakesTheFile", imageOffset, 5000, 0, WritePlan::Result::erase, 1, 5000, false, false, true },
    // Less than a sector asked for: the erase covers the sector, and the write grows with it as
    // far as the file reaches.
    PlanCase { "ShortRequestGrowsToTheSector", imageOffset, 2 * kib128, 1000, WritePlan::Result::erase, 1, kib128, false, false, true },
    PlanCase { "PastTheLastSector", 1535 * kib128, 3 * kib128, 3 * kib128, WritePlan::Result::erase, 1, kib128, false, true, true },
    PlanCase { "OffsetInsideASector", imageOffset + 2, 5000, jobLength, WritePlan::Result::notSectorStart, 0, 0, false, false, false }),
    [] (const auto& testCase) { return std::string (testCase.param.name); });

TEST (PlanWrite, FileOffsetAtOrPastTheEnd_LeavesNothingToErase)
{
    // On the flash offset's own page, and on the next, whose base address lies a sector further on.
    for (const auto pageBytes : { (juce::int64) 0, kib128 })
    {
        for (const auto fileOffset : { (juce::int64) 5000, (juce::int64) 10000 })
        {
            SCOPED_TRACE (juce::String (pageBytes) + " bytes of page, file offset " + juce::String (fileOffset));
            const auto plan = planWriteRange (productSectors(), { imageOffset, imageOffset + pageBytes, fileOffset, 5000, jobLength });

            EXPECT_EQ (plan.result, WritePlan::Result::nothingToErase);
            EXPECT_EQ (plan.writeLength, 0);
        }
    }
}
