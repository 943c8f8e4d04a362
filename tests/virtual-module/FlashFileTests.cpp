#include "support/TemporaryFolder.h"

#include "virtual-module/FlashFile.h"

#include <gtest/gtest.h>

#include <vector>

// The software module's flash kept in a file over a restart: the bytes, and which bytes may be
// programmed, as they were.

namespace
{
using Bytes = std::vector<juce::uint8>;
using Kind = SparseFlash::Obstacle::Kind;

constexpr juce::uint64 sectorSize = 128 * 1024;
constexpr juce::uint64 sectorAt = 0xA020000;  // where the image's first sector starts

Bytes pattern (std::size_t size, int seed)
{
    Bytes bytes (size);

    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = (juce::uint8) (i * 31 + (std::size_t) seed);

    return bytes;
}

// What the file holds (nothing for a folder).
Bytes contentOf (const juce::File& file)
{
    juce::MemoryBlock block;
    file.loadFileAsData (block);
    const auto* data = static_cast<const juce::uint8*> (block.getData());
    return Bytes (data, data + block.getSize());
}

Bytes read (const SparseFlash& flash, juce::uint64 byteAddress, std::size_t size)
{
    Bytes bytes (size);
    flash.read (byteAddress, bytes.data(), size);
    return bytes;
}

std::optional<Kind> obstacleAt (const SparseFlash& flash, juce::uint64 byteAddress)
{
    if (const auto obstacle = flash.findObstacleToWriting (byteAddress, 1))
        return obstacle->kind;

    return std::nullopt;
}

class FlashFileTest : public testing::Test
{
protected:
    // A module's flash after two jobs that each erased one sector and programmed half of it,
    // and a sector erased twice.
    void programTheFirstModule (SparseFlash& flash)
    {
        for (int job = 0; job < 2; ++job)
        {
            flash.erase (sectorAt, sectorSize);
            flash.write (sectorAt, written.data(), written.size());
        }

        flash.erase (sectorAt + sectorSize, sectorSize);
        flash.erase (sectorAt + sectorSize, sectorSize);
    }

    TemporaryFolder folder;
    const juce::File file = folder / "module flash é.bin";
    const Bytes written = pattern (sectorSize / 2, 7);
};
} // namespace

TEST_F (FlashFileTest, FlashStartedAgainFromItsFile_HoldsTheBytesAndRefusesWhatItRefusedBefore)
{
    {
        SparseFlash first;
        const auto opened = FlashFile::open (file, first);
        ASSERT_NE (opened.file, nullptr) << opened.problem;
        EXPECT_EQ (opened.summary, "new");
        programTheFirstModule (first);
    }

    SparseFlash second;
    const auto opened = FlashFile::open (file, second);
    ASSERT_NE (opened.file, nullptr) << opened.problem;
    EXPECT_EQ (opened.summary, "262144 bytes erased before, 65536 of them programmed since");

    EXPECT_EQ (read (second, sectorAt, written.size()), written);
    EXPECT_EQ (read (second, sectorAt + written.size(), 4), Bytes (4, 0xFF));
    EXPECT_EQ (read (second, sectorAt - 4, 4), read (SparseFlash(), sectorAt - 4, 4)) << "never erased: what it held before";

    // A chip's program-verify fails on bytes programmed since their erase and on bytes never
    // erased, after a power cycle as before it: a resume that skipped an erase is refused.
    EXPECT_EQ (obstacleAt (second, sectorAt), Kind::writtenSinceErase);
    EXPECT_EQ (obstacleAt (second, sectorAt + written.size()), std::nullopt);
    EXPECT_EQ (obstacleAt (second, sectorAt - 1), Kind::notErased);
    EXPECT_EQ (obstacleAt (second, sectorAt + 2 * sectorSize), Kind::notErased);

    // Opening wrote the file again without the changes that later ones undid: the first job's
    // write is gone, and the file does not grow with each job.
    EXPECT_LT (file.getSize(), (juce::int64) (written.size() + 4096)) << file.getSize();
}

// A module killed at any moment loses only the message it was working on: each change is with
// the system before the module answers, not in a buffer of its own.
TEST_F (FlashFileTest, ChangesAreInTheFileWhileTheModuleStillRuns)
{
    SparseFlash running;
    const auto opened = FlashFile::open (file, running);
    ASSERT_NE (opened.file, nullptr) << opened.problem;

    running.erase (sectorAt, sectorSize);
    const auto chunk = pattern (4096, 3);
    running.write (sectorAt, chunk.data(), chunk.size());

    const auto copy = folder / "copy.bin";
    ASSERT_TRUE (file.copyFileTo (copy));

    SparseFlash afterAKill;
    const auto reopened = FlashFile::open (copy, afterAKill);
    ASSERT_NE (reopened.file, nullptr) << reopened.problem;
    EXPECT_EQ (read (afterAKill, sectorAt, chunk.size()), chunk);
    EXPECT_EQ (obstacleAt (afterAKill, sectorAt + chunk.size()), std::nullopt);
}

// The module killed while a chunk went to the file: that chunk was not answered, and is dropped.
TEST_F (FlashFileTest, LastChangeCutShort_IsDroppedAndTheOthersKept)
{
    {
        SparseFlash first;
        const auto opened = FlashFile::open (file, first);
        ASSERT_NE (opened.file, nullptr) << opened.problem;
        first.erase (sectorAt, sectorSize);
        const auto one = pattern (4096, 1);
        const auto two = pattern (4096, 2);
        first.write (sectorAt, one.data(), one.size());
        first.write (sectorAt + 4096, two.data(), two.size());
    }

    const auto whole = contentOf (file);
    ASSERT_TRUE (file.replaceWithData (whole.data(), whole.size() - 100));

    SparseFlash second;
    const auto opened = FlashFile::open (file, second);
    ASSERT_NE (opened.file, nullptr) << opened.problem;
    EXPECT_EQ (opened.summary, "131072 bytes erased before, 4096 of them programmed since; the last change, cut short when "
                               "the module was stopped, is dropped");
    EXPECT_EQ (read (second, sectorAt, 4096), pattern (4096, 1));
    EXPECT_EQ (obstacleAt (second, sectorAt + 4096), std::nullopt) << "the cut chunk may be written again";
}

namespace
{
struct UnusableFile
{
    const char* what;
    std::function<void (const juce::File&)> make;
    const char* problem;  // after the file's full name
};

void PrintTo (const UnusableFile& unusable, std::ostream* out)
{
    *out << unusable.what;
}

class FlashFileRefusal : public FlashFileTest,
                         public testing::WithParamInterface<UnusableFile> {};

// A file of our format: its 16-byte mark, one erase of 13 bytes, and then a record of an unknown
// kind at byte 29.
void writeDamagedFlashFile (const juce::File& file)
{
    {
        SparseFlash flash;
        auto opened = FlashFile::open (file, flash);
        flash.erase (sectorAt, sectorSize);
    }

    juce::FileOutputStream out (file);
    const juce::uint8 unknown[13] = { 'X' };
    out.write (unknown, sizeof (unknown));
    out.write (unknown, sizeof (unknown));
}
} // namespace

// A file that is not the module's flash (a WAV file named by mistake, say) is refused, and stays
// exactly as it was.
TEST_P (FlashFileRefusal, IsRefusedWithTheReasonAndLeftAsItWas)
{
    GetParam().make (file);
    const auto before = contentOf (file);

    SparseFlash flash;
    const auto opened = FlashFile::open (file, flash);

    EXPECT_EQ (opened.file, nullptr);
    EXPECT_EQ (opened.problem, file.getFullPathName() + GetParam().problem);
    EXPECT_EQ (flash.allocatedPageCount(), 0u) << "nothing of it is taken";

    EXPECT_EQ (contentOf (file), before);
    EXPECT_EQ (file.isDirectory(), juce::String (GetParam().what) == "AFolder");
}

INSTANTIATE_TEST_SUITE_P (Files, FlashFileRefusal, testing::Values (
    UnusableFile { "AWavFile", [] (const juce::File& f) { f.replaceWithText ("RIFF\x24\x00\x00\x00WAVEfmt "); },
                   " is not a flash file of the software module" },
    UnusableFile { "ShorterThanItsMark", [] (const juce::File& f) { f.replaceWithText ("TORVESK"); },
                   " is not a flash file of the software module" },
    UnusableFile { "DamagedBeforeItsEnd", writeDamagedFlashFile, " is damaged at byte 29" },
    UnusableFile { "AFolder", [] (const juce::File& f) { f.createDirectory(); }, " is a folder" }),
    [] (const testing::TestParamInfo<UnusableFile>& unusable) { return std::string (unusable.param.what); });
