#include "common/RegularFile.h"
#include "common/ReplacingFile.h"
#include "samples/SampleInfo.h"
#include "support/TemporaryFolder.h"
#include "support/WavFileBuilder.h"

#include <gtest/gtest.h>

// File names as users give them, through the platform's side of reading and replacing files and
// through the WAV reader: on Windows these paths are wide-character paths, and a name that went
// through the ANSI code page on the way would not be found.
class FileNames : public testing::TestWithParam<const char*>
{
protected:
    juce::File named() const { return folder / juce::String::fromUTF8 (GetParam()); }

    TemporaryFolder folder;
};

INSTANTIATE_TEST_SUITE_P (UsersNames, FileNames,
                          testing::Values ("é cloche.wav", "über pad.wav", "日本語.wav", "with  blanks .wav", "-leading dash.wav"),
                          [] (const testing::TestParamInfo<const char*>& testCase) { return "name" + std::to_string (testCase.index); });

TEST_P (FileNames, AreWrittenReadAndRecognisedAsTheSameFile)
{
    const Bytes content { 'R', 'I', 'F', 'F', 0xe9, 0x00, 0xff };
    ASSERT_TRUE (replaceFileWithBytes (named(), content.data(), content.size()));

    // The folder holds the file under its own name and nothing else: no temporary file is left.
    const auto entries = folder.get().findChildFiles (juce::File::findFilesAndDirectories, false, "*");
    ASSERT_EQ (entries.size(), 1);
    EXPECT_EQ (entries[0].getFileName(), juce::String::fromUTF8 (GetParam()));

    EXPECT_TRUE (RegularFile::exists (named()));
    juce::MemoryBlock read;
    ASSERT_TRUE (RegularFile::readWhole (named(), 100, read));
    EXPECT_EQ (Bytes (static_cast<const std::uint8_t*> (read.getData()), static_cast<const std::uint8_t*> (read.getData()) + read.getSize()), content);

    const auto otherSpelling = folder.get().getChildFile ("sub").getChildFile ("..").getChildFile (juce::String::fromUTF8 (GetParam()));
    folder.get().getChildFile ("sub").createDirectory();
    EXPECT_TRUE (RegularFile::isSameFile (named(), otherSpelling));
}

TEST_P (FileNames, ReplacingKeepsTheNameAndTakesTheNewContent)
{
    const Bytes first { 1, 2, 3 };
    const Bytes second { 4, 5 };
    ASSERT_TRUE (replaceFileWithBytes (named(), first.data(), first.size()));
    ASSERT_TRUE (replaceFileWithBytes (named(), second.data(), second.size()));

    juce::MemoryBlock read;
    ASSERT_TRUE (RegularFile::readWhole (named(), 100, read));
    EXPECT_EQ (read.getSize(), second.size());
    EXPECT_EQ (folder.get().getNumberOfChildFiles (juce::File::findFiles), 1);
}

TEST_P (FileNames, AreReadAsWaveFilesUnderTheirOwnName)
{
    WavFileBuilder().format ({}).data (littleEndianSamples (2, { 100, -100, 200, -200 })).writeTo (named());

    SampleInfo sample (named().getFileName(), named().getFullPathName());
    EXPECT_EQ (sample.readWaveFile (named().getFullPathName()), WaveReadResult::read);
    EXPECT_EQ (sample.getFormat().sampleRate, 44100);
}

TEST (FileKinds, FoldersAndMissingFilesAreNeitherReadNorReplaced)
{
    TemporaryFolder folder;
    const auto subfolder = folder / "a folder";
    subfolder.createDirectory();
    const auto missing = folder / "missing 日本語.wav";

    EXPECT_FALSE (RegularFile::exists (subfolder));
    EXPECT_EQ (RegularFile::openForReading (subfolder), nullptr);
    EXPECT_FALSE (RegularFile::exists (missing));
    EXPECT_EQ (RegularFile::openForReading (missing), nullptr);
    EXPECT_FALSE (RegularFile::isSameFile (missing, missing));

    EXPECT_FALSE (ReplacingFile (subfolder).openedOk());
    EXPECT_TRUE (subfolder.isDirectory());

    // A file in a folder that is not there cannot be made.
    EXPECT_FALSE (ReplacingFile ((folder / "no folder").getChildFile ("image.rom")).openedOk());
}

#if ! JUCE_WINDOWS
// Writes by two names land in one file only where the names lead to one: a copy, a neighbour of
// the same name in another folder, or a link to another file are files of their own. (Windows
// makes symbolic links only with rights of their own.)
TEST (FileKinds, OnlyNamesThatLeadToOneFileWouldWriteTheSameFile)
{
    TemporaryFolder folder;
    const auto name = juce::String::fromUTF8 ("kept é.keep");
    const auto kept = folder / name;
    ASSERT_TRUE (kept.replaceWithText ("flash"));
    ASSERT_TRUE (kept.copyFileTo (folder / "copy.keep"));
    (folder / "other").createDirectory();
    ASSERT_TRUE ((folder / "copy.keep").createSymbolicLink (folder / "link to the copy", true));
    ASSERT_TRUE ((folder / "not made yet").createSymbolicLink (folder / "link to a new file", true));

    EXPECT_TRUE (RegularFile::wouldWriteTheSameFile (kept, kept));
    EXPECT_TRUE (RegularFile::wouldWriteTheSameFile (folder / "link to a new file", folder / "not made yet"));
    EXPECT_TRUE (RegularFile::wouldWriteTheSameFile (folder / "new", (folder / "other").getChildFile ("../new")));

    EXPECT_FALSE (RegularFile::wouldWriteTheSameFile (kept, folder / "copy.keep"));
    EXPECT_FALSE (RegularFile::wouldWriteTheSameFile (kept, folder / "link to the copy"));
    EXPECT_FALSE (RegularFile::wouldWriteTheSameFile (kept, (folder / "other").getChildFile (name)));
    EXPECT_FALSE (RegularFile::wouldWriteTheSameFile (folder / "new one", folder / "new two"));
    EXPECT_FALSE (RegularFile::wouldWriteTheSameFile (folder / "link to a new file", folder / "another new file"));
}
#endif
