#include "support/WavFileBuilder.h"
#include "samples/SampleList.h"
#include "samples/SampleName.h"
#include "support/TemporaryFolder.h"
#include "support/UserMessageRecorder.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
const WaveFormatFields mono16 { 1, 1, 44100, 16, 0 };

juce::String writeWave (const juce::File& file, const WaveFormatFields& fields = mono16)
{
    file.getParentDirectory().createDirectory();
    return WavFileBuilder().format (fields).data (Bytes (4, 1)).writeTo (file);
}

std::vector<juce::String> namesOf (const SampleList& list)
{
    std::vector<juce::String> names;

    for (const auto* entry : list.getEntries())
        names.push_back (entry->getName());

    return names;
}

// An absolute path in a folder that does not exist, written with the platform's separators, as
// the file chooser and the drop zone give paths.
juce::String nowhere (const juce::String& relativePath)
{
    return juce::File::getSpecialLocation (juce::File::tempDirectory)
        .getChildFile ("torvesk-no-such-folder").getChildFile (relativePath).getFullPathName();
}

// Paths that do not exist: such files are listed with a format of zeros, quickly.
juce::StringArray missingFiles (const juce::String& prefix, int count)
{
    juce::StringArray paths;

    for (int i = 0; i < count; ++i)
        paths.add (nowhere ("folder/" + prefix + juce::String (i) + ".wav"));

    return paths;
}

std::vector<std::pair<juce::String, juce::String>> listEntriesFor (const juce::StringArray& paths)
{
    std::vector<std::pair<juce::String, juce::String>> pairs;

    for (const auto& path : paths)
        pairs.emplace_back (sampleNameFromPath (path), path);

    return pairs;
}

juce::String joinedPath (std::initializer_list<const char*> parts)
{
    return juce::StringArray (parts.begin(), static_cast<int> (parts.size()))
        .joinIntoString (juce::String::charToString (juce::File::getSeparatorChar()));
}
} // namespace

TEST (SampleName, IsTheTextAfterTheLastSeparatorOfThisPlatform)
{
    EXPECT_EQ (sampleNameFromPath (joinedPath ({ "", "home", "me", "kick.wav" })), "kick.wav");
    EXPECT_EQ (sampleNameFromPath (joinedPath ({ "drums", "kick 2.WAV" })), "kick 2.WAV");
    EXPECT_EQ (sampleNameFromPath (joinedPath ({ "", "drums", "" })), "");
}

TEST (SampleName, PathWithoutSeparatorIsItsOwnName)
{
    EXPECT_EQ (sampleNameFromPath ("kick.wav"), "kick.wav");
    EXPECT_EQ (sampleNameFromPath (""), "");
}

TEST (SampleListAdd, FileOfAListedNameInAnotherFolderIsNotListed)
{
    TemporaryFolder folder;
    const auto first = writeWave (folder / "a/kick.wav");
    const auto second = writeWave (folder / "b/kick.wav", { 1, 2, 48000, 16, 0 });
    SampleList list;

    ASSERT_TRUE (list.addFiles ({ first }));
    ASSERT_TRUE (list.addFiles ({ second }));

    ASSERT_EQ (list.getNumEntries(), 1);
    EXPECT_EQ (list.getEntries()[0]->getPath(), first);
    EXPECT_EQ (list.getEntries()[0]->getFormat().channels, 1);
}

TEST (SampleListAdd, NamesDifferingInLetterCaseAreBothListed)
{
    TemporaryFolder folder;
    SampleList list;

    ASSERT_TRUE (list.addFiles ({ writeWave (folder / "kick.wav"), writeWave (folder / "x/Kick.wav") }));

    EXPECT_EQ (namesOf (list), (std::vector<juce::String> { "kick.wav", "Kick.wav" }));
}

TEST (SampleListAdd, SameFileTwiceInOneBatchIsListedOnce)
{
    TemporaryFolder folder;
    const auto path = writeWave (folder / "snare.wav");
    SampleList list;

    ASSERT_TRUE (list.addFiles ({ path, writeWave (folder / "hat.wav"), path }));

    EXPECT_EQ (namesOf (list), (std::vector<juce::String> { "snare.wav", "hat.wav" }));
}

TEST (SampleListAdd, StagedFileIsReadOnceAndListedUnderTheStagedName)
{
    TemporaryFolder folder;
    SampleList list;
    list.currentName = "custom name";
    list.currentPath = writeWave (folder / "kick.wav");

    list.addCurrentFile();

    ASSERT_EQ (list.getNumEntries(), 1);
    EXPECT_EQ (list.getEntries()[0]->getName(), "custom name");
    EXPECT_EQ (list.getEntries()[0]->getFormat().sampleRate, 44100);
    EXPECT_EQ (list.getEntries()[0]->getFrameCount(), 10);
}

TEST (SampleListAdd, MissingFileIsListedWithAFormatOfZeros)
{
    UserMessageRecorder recorder;
    SampleList list;

    ASSERT_TRUE (list.addFiles ({ nowhere ("folder/ghost.wav") }));

    ASSERT_EQ (list.getNumEntries(), 1);
    const auto format = list.getEntries()[0]->getFormat();
    EXPECT_EQ (list.getEntries()[0]->getName(), "ghost.wav");
    EXPECT_EQ (format.sampleRate, 0);
    EXPECT_EQ (format.bitsPerSample, 0);
    EXPECT_EQ (format.loopStart, 0);
    EXPECT_EQ (format.loopEnd, 0);
    EXPECT_EQ (format.channels, 0);
    EXPECT_EQ (format.path, "");
    EXPECT_TRUE (recorder.messages.empty());
}

TEST (SampleListAdd, UnsupportedFilesOfOneBatchEachShowTheirMessageInTurn)
{
    UserMessageRecorder recorder;
    TemporaryFolder folder;
    const auto first = writeWave (folder / "one.wav", { 3, 1, 44100, 32, 0 });
    const auto second = writeWave (folder / "two.wav", { 0xFFFE, 1, 44100, 16, 22 });
    SampleList list;

    ASSERT_TRUE (list.addFiles ({ first, writeWave (folder / "good.wav"), second }));

    EXPECT_EQ (list.getNumEntries(), 3);
    EXPECT_EQ (recorder.texts(), (std::vector<juce::String> { "Invalid wave format. Please delete this file " + first + ".",
                                                              "Invalid wave format. Please delete this file " + second + "." }));
}

TEST (SampleListLimit, BatchFitsWhileTheTotalStaysAt1024OrBelow)
{
    EXPECT_TRUE (batchFitsInList (1000, 24));
    EXPECT_FALSE (batchFitsInList (1000, 25));
    EXPECT_TRUE (batchFitsInList (0, maxListedFiles));
    EXPECT_FALSE (batchFitsInList (0, maxListedFiles + 1));
    EXPECT_TRUE (batchFitsInList (maxListedFiles, 0));
    EXPECT_FALSE (batchFitsInList (maxListedFiles, 1));
    EXPECT_FALSE (batchFitsInList (2, std::numeric_limits<int>::max()));
}

class SampleListOf1000 : public testing::Test
{
protected:
    void SetUp() override
    {
        list.addListEntries (listEntriesFor (listed));
        ASSERT_EQ (list.getNumEntries(), 1000);
    }

    const juce::StringArray listed = missingFiles ("listed", 1000);
    SampleList list;
};

TEST_F (SampleListOf1000, BatchOf24IsAdded)
{
    EXPECT_TRUE (list.addFiles (missingFiles ("new", 24)));
    EXPECT_EQ (list.getNumEntries(), 1024);
}

TEST_F (SampleListOf1000, BatchOf25IsRefusedWhole)
{
    EXPECT_FALSE (list.addFiles (missingFiles ("new", 25)));
    EXPECT_EQ (list.getNumEntries(), 1000);
}

TEST_F (SampleListOf1000, BatchOf30AlreadyListedFilesIsRefusedAsTheyCountToo)
{
    juce::StringArray duplicates;

    for (int i = 0; i < 30; ++i)
        duplicates.add (listed[i]);

    EXPECT_FALSE (list.addFiles (duplicates));
    EXPECT_EQ (list.getNumEntries(), 1000);
}

TEST (SampleListLoad, TwoThousandEntriesAreAllListedAndReadAndLoadingTwiceDoublesThem)
{
    TemporaryFolder folder;
    const auto path = writeWave (folder / "kick.wav");
    std::vector<std::pair<juce::String, juce::String>> pairs;

    for (int i = 0; i < 2000; ++i)
        pairs.emplace_back ("kick " + juce::String (i), path);

    SampleList list;
    list.addListEntries (pairs);

    ASSERT_EQ (list.getNumEntries(), 2000);
    EXPECT_EQ (list.getEntries()[1999]->getName(), "kick 1999");
    EXPECT_EQ (list.getEntries()[1999]->getFormat().loopEnd, 8);
    EXPECT_EQ (list.currentPath, path);

    list.addListEntries (pairs);
    EXPECT_EQ (list.getNumEntries(), 4000);
    EXPECT_EQ (list.getEntries()[2000]->getName(), "kick 0");
}

TEST (SampleListLoad, FailedFilesAreListedInTheirPlace)
{
    TemporaryFolder folder;
    SampleList list;

    list.addListEntries ({ { "a", writeWave (folder / "a.wav") }, { "b", nowhere ("b.wav") }, { "c", writeWave (folder / "c.wav") } });

    EXPECT_EQ (namesOf (list), (std::vector<juce::String> { "a", "b", "c" }));
    EXPECT_EQ (list.getEntries()[1]->getFormat().sampleRate, 0);
    EXPECT_EQ (list.getEntries()[2]->getFormat().sampleRate, 44100);
}

TEST (SampleListRemove, EmptyListReturnsFalse)
{
    SampleList list;

    EXPECT_FALSE (list.removeEntry (0));
    EXPECT_EQ (list.getNumEntries(), 0);
}

TEST (SampleListRemove, RemovingClosesTheGapAndKeepsTheOrder)
{
    for (const auto& [index, expected] : std::vector<std::pair<int, std::vector<juce::String>>> {
             { 0, { "b", "c" } }, { 1, { "a", "c" } }, { 2, { "a", "b" } } })
    {
        SampleList list;
        list.addListEntries (listEntriesFor ({ nowhere ("x/a"), nowhere ("x/b"), nowhere ("x/c") }));

        EXPECT_TRUE (list.removeEntry (index));
        EXPECT_EQ (namesOf (list), expected) << "removing " << index;
    }
}

TEST (SampleListRemove, IndexPastTheEndChangesNothing)
{
    SampleList list;
    list.addListEntries (listEntriesFor ({ nowhere ("x/a"), nowhere ("x/b") }));

    EXPECT_FALSE (list.removeEntry (2));
    EXPECT_FALSE (list.removeEntry (-1));
    EXPECT_EQ (namesOf (list), (std::vector<juce::String> { "a", "b" }));
}

TEST (SampleListRemove, ClearEntriesEmptiesTheListAndItFillsAgain)
{
    SampleList list;
    list.addListEntries (listEntriesFor ({ nowhere ("x/a"), nowhere ("x/b") }));

    list.clearEntries();
    EXPECT_EQ (list.getNumEntries(), 0);

    // Cleared names no longer count as listed.
    EXPECT_TRUE (list.addFiles ({ nowhere ("x/a") }));
    EXPECT_EQ (namesOf (list), std::vector<juce::String> { "a" });
}
