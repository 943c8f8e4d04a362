#include "support/TemporaryFolder.h"

#include "virtual-module/FlashFile.h"

#include <gtest/gtest.h>

#include <unistd.h>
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

// A file of our format: its 16-byte mark, one erase of 17 bytes, and then a record of an unknown
// kind at byte 33.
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
    UnusableFile { "DamagedBeforeItsEnd", writeDamagedFlashFile, " is damaged at byte 33" },
    UnusableFile { "AFolder", [] (const juce::File& f) { f.createDirectory(); }, " is a folder" }),
    [] (const testing::TestParamInfo<UnusableFile>& unusable) { return std::string (unusable.param.what); });

namespace
{
// A flash file after one job: an erase of three sectors and then 66 chunks, each change kept as the module made it.
// The sizes say where each change's record starts and ends.
class FlashFileOfAJob : public FlashFileTest
{
protected:
    static constexpr int chunks = 66;

    void SetUp() override
    {
        SparseFlash flash;
        const auto opened = FlashFile::open (file, flash);
        ASSERT_NE (opened.file, nullptr) << opened.problem;
        recordEnds.push_back (file.getSize());

        flash.erase (sectorAt, 3 * sectorSize);
        recordEnds.push_back (file.getSize());

        for (int i = 0; i < chunks; ++i)
        {
            const auto chunk = pattern (4096, i);
            flash.write (sectorAt + (juce::uint64) i * 4096, chunk.data(), chunk.size());
            recordEnds.push_back (file.getSize());
        }

        whole = contentOf (file);
    }

    // Record 0 is the erase, records 1 to 66 the chunks.
    juce::int64 recordStart (int record) const { return recordEnds[(std::size_t) record]; }
    juce::int64 recordEnd (int record) const { return recordEnds[(std::size_t) record + 1]; }
    static int lastRecord() { return chunks; }

    void expectTheChunksUpTo (const SparseFlash& flash, int lastChunkKept)
    {
        for (int i = 0; i < chunks; ++i)
        {
            const auto address = sectorAt + (juce::uint64) i * 4096;

            if (i <= lastChunkKept)
                EXPECT_EQ (read (flash, address, 4096), pattern (4096, i)) << "chunk " << i;
            else
                EXPECT_EQ (read (flash, address, 4096), Bytes (4096, 0xFF)) << "chunk " << i;
        }
    }

    std::vector<juce::int64> recordEnds;   // the file's size before the first change and after each
    Bytes whole;
};

struct DamageCase
{
    const char* what;
    int record;              // -1: the last
    int byteInRecord;
    juce::uint8 flippedBits;
};

void PrintTo (const DamageCase& c, std::ostream* out) { *out << c.what; }

class DamagedFlashFile : public FlashFileOfAJob,
                         public testing::WithParamInterface<DamageCase> {};
} // namespace

// One byte changed in a whole change (a bad sector, a stray write): the file can no longer say
// what the flash holds, so it is refused whole, where the damage is, and left as it is. Nothing
// after the damage is taken for a change cut short.
TEST_P (DamagedFlashFile, IsRefusedAtTheDamagedChangeAndLeftAsItWas)
{
    const auto& c = GetParam();
    const auto record = c.record < 0 ? lastRecord() : c.record;
    const auto at = (std::size_t) recordStart (record) + (std::size_t) c.byteInRecord;
    ASSERT_LT ((juce::int64) at, recordEnd (record));

    auto damaged = whole;
    damaged[at] ^= c.flippedBits;
    ASSERT_TRUE (file.replaceWithData (damaged.data(), damaged.size()));

    SparseFlash flash;
    const auto opened = FlashFile::open (file, flash);

    EXPECT_EQ (opened.file, nullptr) << opened.summary;
    EXPECT_EQ (opened.problem, file.getFullPathName() + " is damaged at byte " + juce::String (recordStart (record)));
    EXPECT_EQ (flash.allocatedPageCount(), 0u) << "nothing of it is taken";
    EXPECT_EQ (contentOf (file), damaged);
}

INSTANTIATE_TEST_SUITE_P (Files, DamagedFlashFile, testing::Values (
    DamageCase { "KindOfAMiddleChange", 33, 0, 0x01 },
    DamageCase { "AddressOfAMiddleChange", 33, 2, 0x10 },
    DamageCase { "HighestAddressByteOfAMiddleChange", 33, 4, 0x01 },
    DamageCase { "CountOfAMiddleChangeSlightlyLarger", 33, 10, 0x01 },
    DamageCase { "CountOfAMiddleChangeFarBeyondTheFile", 33, 12, 0x01 },
    DamageCase { "CountOfAMiddleChangeSmaller", 33, 10, 0x10 },
    DamageCase { "CountOfTheErase", 0, 11, 0x01 },
    DamageCase { "AddressOfTheErase", 0, 3, 0x02 },
    DamageCase { "AByteProgrammedInAMiddleChange", 33, 100, 0xFF },
    DamageCase { "AByteProgrammedInTheFirstChunk", 1, 4000, 0x80 },
    DamageCase { "AByteProgrammedInTheLastChange", -1, 2000, 0x01 },
    DamageCase { "CountOfTheLastChange", -1, 12, 0x01 }),
    [] (const testing::TestParamInfo<DamageCase>& c) { return std::string (c.param.what); });

namespace
{
struct CutCase
{
    const char* what;
    int bytesOfTheLastChangeLeft;   // -1: all but its last byte
};

void PrintTo (const CutCase& c, std::ostream* out) { *out << c.what; }

class CutShortFlashFile : public FlashFileOfAJob,
                          public testing::WithParamInterface<CutCase> {};
} // namespace

// The module killed while its last change went to the file: wherever the cut is, that change
// alone is dropped and all before it are kept.
TEST_P (CutShortFlashFile, DropsTheLastChangeAndKeepsAllBefore)
{
    const auto left = GetParam().bytesOfTheLastChangeLeft;
    const auto start = recordStart (lastRecord());
    const auto end = left < 0 ? recordEnd (lastRecord()) - 1 : start + left;
    ASSERT_TRUE (file.replaceWithData (whole.data(), (std::size_t) end));

    SparseFlash flash;
    const auto opened = FlashFile::open (file, flash);

    ASSERT_NE (opened.file, nullptr) << opened.problem;
    EXPECT_EQ (opened.summary, "393216 bytes erased before, " + juce::String ((chunks - 1) * 4096)
                                   + " of them programmed since; the last change, cut short when the module was stopped, is dropped");
    expectTheChunksUpTo (flash, chunks - 2);
}

INSTANTIATE_TEST_SUITE_P (Files, CutShortFlashFile, testing::Values (
    CutCase { "AfterItsFirstByte", 1 },
    CutCase { "InsideItsAddress", 5 },
    CutCase { "AfterItsCount", 13 },
    CutCase { "AfterTheFirstByteProgrammed", 30 },
    CutCase { "BeforeItsLastByte", -1 }),
    [] (const testing::TestParamInfo<CutCase>& c) { return std::string (c.param.what); });

namespace
{
// Another way to name the file the first module keeps its flash in.
struct SpellingCase
{
    const char* what;
    std::function<juce::File (const juce::File& file)> spell;
};

void PrintTo (const SpellingCase& c, std::ostream* out) { *out << c.what; }

class FlashFileHeld : public FlashFileTest,
                      public testing::WithParamInterface<SpellingCase> {};

juce::File linkedTo (const juce::File& target, const juce::File& link)
{
    EXPECT_TRUE (target.createSymbolicLink (link, true));
    return link;
}
} // namespace

// Two modules on one flash file would each write their own changes into it and the file would
// hold neither flash: the second is refused while the first holds the file, however it is named,
// and the file stays as the first one keeps it. Once the first has gone, the file is free.
TEST_P (FlashFileHeld, SecondModuleIsRefusedWhileTheFirstHoldsIt)
{
    SparseFlash first;
    auto held = FlashFile::open (file, first);
    ASSERT_NE (held.file, nullptr) << held.problem;
    first.erase (sectorAt, sectorSize);
    const auto before = contentOf (file);

    const auto other = GetParam().spell (file);
    SparseFlash second;
    const auto refused = FlashFile::open (other, second);

    EXPECT_EQ (refused.file, nullptr);
    EXPECT_EQ (refused.problem, other.getFullPathName() + " is held by another software module, which keeps its flash there");
    EXPECT_EQ (second.allocatedPageCount(), 0u);
    EXPECT_EQ (contentOf (file), before);

    // The first goes on keeping its changes.
    const auto chunk = pattern (4096, 5);
    first.write (sectorAt, chunk.data(), chunk.size());
    EXPECT_FALSE (held.file->hasFailed());

    held.file.reset();
    SparseFlash third;
    const auto afterwards = FlashFile::open (other, third);
    ASSERT_NE (afterwards.file, nullptr) << afterwards.problem;
    EXPECT_EQ (read (third, sectorAt, chunk.size()), chunk);
}

INSTANTIATE_TEST_SUITE_P (Files, FlashFileHeld, testing::Values (
    SpellingCase { "TheSameName", [] (const juce::File& file) { return file; } },
    SpellingCase { "ASymbolicLink", [] (const juce::File& file) { return linkedTo (file, file.getSiblingFile ("-link to the flash")); } },
    SpellingCase { "ALinkedFolder", [] (const juce::File& file)
    {
        return linkedTo (file.getParentDirectory(), file.getSiblingFile ("folder alias")).getChildFile (file.getFileName());
    } },
    SpellingCase { "AHardLink", [] (const juce::File& file)
    {
        const auto link = file.getSiblingFile ("hard link ü");
        EXPECT_EQ (::link (file.getFullPathName().toRawUTF8(), link.getFullPathName().toRawUTF8()), 0);
        return link;
    } }),
    [] (const testing::TestParamInfo<SpellingCase>& c) { return std::string (c.param.what); });
