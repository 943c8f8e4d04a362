#include "image/ListFile.h"

#include "support/ScopedFileSizeLimit.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace
{
const juce::String header = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n";

juce::String utf8 (const char* text)
{
    return juce::String::fromUTF8 (text);
}

class ListFiles : public testing::Test
{
protected:
    juce::String path (const char* name) const { return (folder / name).getFullPathName(); }

    juce::String writeText (const char* name, const juce::String& text) const
    {
        (folder / name).replaceWithText (text, false, false, "\r\n");
        return path (name);
    }

    TemporaryFolder folder;
};
} // namespace

TEST_F (ListFiles, AreWrittenInTheirExactForm)
{
    struct Case
    {
        const char* what;
        std::vector<ListEntry> entries;
        juce::String document;
    };

    const Case cases[] = {
        { "no entries", {}, header + "<Files/>\r\n" },
        { "one entry", { { "kick.wav", "/music/kick.wav" } },
          header + "<Files>\r\n  <FILE name=\"kick.wav\" path=\"/music/kick.wav\"/>\r\n</Files>\r\n" },
        { "three entries in list order",
          { { "kick.wav", "/a/kick.wav" }, { "snare.wav", "/b/snare.wav" }, { "Kick.wav", "/a/Kick.wav" } },
          header + "<Files>\r\n"
                   "  <FILE name=\"kick.wav\" path=\"/a/kick.wav\"/>\r\n"
                   "  <FILE name=\"snare.wav\" path=\"/b/snare.wav\"/>\r\n"
                   "  <FILE name=\"Kick.wav\" path=\"/a/Kick.wav\"/>\r\n"
                   "</Files>\r\n" },
        { "markup characters and letters beyond ASCII are escaped",
          { { "a&b<c>\"d'.wav", utf8 ("/m/Gr\xc3\xb6\xc3\x9f" "e/\xc3\xa4.wav") } },
          header + "<Files>\r\n"
                   "  <FILE name=\"a&amp;b&lt;c&gt;&quot;d'.wav\" path=\"/m/Gr&#246;&#223;e/&#228;.wav\"/>\r\n"
                   "</Files>\r\n" },
        { "a line past 60 characters wraps before the next attribute",
          { { "a_really_long_name_for_a_sample_file_recorded_in_2026.wav", "/music/x.wav" } },
          header + "<Files>\r\n"
                   "  <FILE name=\"a_really_long_name_for_a_sample_file_recorded_in_2026.wav\"\r\n"
                   "        path=\"/music/x.wav\"/>\r\n"
                   "</Files>\r\n" },
    };

    for (const auto& c : cases)
    {
        // Each case runs up to its first failed assertion, and the next case runs all the same.
        [&]
        {
            SCOPED_TRACE (c.what);
            EXPECT_EQ (listFileText (c.entries), c.document);

            ASSERT_TRUE (saveListFile (path ("list.ini"), c.entries));
            juce::MemoryBlock bytes;
            ASSERT_TRUE ((folder / "list.ini").loadFileAsData (bytes));
            EXPECT_EQ (bytes.toString(), c.document) << "the file holds the same bytes, as UTF-8";
            EXPECT_EQ (loadList (path ("list.ini")), c.entries) << "and reads back to the same entries";
        }();
    }
}

TEST_F (ListFiles, SavingOverAnExistingFileReplacesItWhole)
{
    const auto target = writeText ("list.ini", "an older, much longer list file than the one about to be written\n");

    ASSERT_TRUE (saveListFile (target, { { "kick.wav", "/a/kick.wav" } }));

    EXPECT_EQ (juce::File (target).loadFileAsString(), listFileText ({ { "kick.wav", "/a/kick.wav" } }));
    EXPECT_EQ (folder.get().getNumberOfChildFiles (juce::File::findFiles), 1) << "no temporary file is left";
}

TEST_F (ListFiles, AFailedSaveLeavesTheExistingFileAsItWas)
{
    const auto target = writeText ("list.ini", "kept");

    std::vector<ListEntry> manyEntries;

    for (int i = 0; i < 2000; ++i)
        manyEntries.push_back ({ "sample" + juce::String (i) + ".wav", "/samples/sample" + juce::String (i) + ".wav" });

    {
        // A file-size limit makes the write fail halfway, as a full disk would (and it holds for
        // root too, unlike a read-only folder).
        ScopedFileSizeLimit limit (16 * 1024);
        EXPECT_FALSE (saveListFile (target, manyEntries));
    }

    EXPECT_EQ (juce::File (target).loadFileAsString(), "kept");
    EXPECT_EQ (folder.get().getNumberOfChildFiles (juce::File::findFiles), 1) << "no temporary file is left";
}

TEST_F (ListFiles, NothingIsWrittenForAnEmptyPath)
{
    EXPECT_FALSE (saveListFile ({}, { { "kick.wav", "/a/kick.wav" } }));
}

TEST_F (ListFiles, LoadingFollowsTheTagAndAttributeRules)
{
    struct Case
    {
        const char* what;
        juce::String document;
        std::vector<ListEntry> entries;
    };

    const Case cases[] = {
        { "tags in other letter cases",
          "<files><file name=\"a.wav\" path=\"/a.wav\"/><File name=\"b.wav\" path=\"/b.wav\"/></files>",
          { { "a.wav", "/a.wav" }, { "b.wav", "/b.wav" } } },
        { "attribute names are matched exactly",
          "<Files><FILE Name=\"a.wav\" PATH=\"/a.wav\"/></Files>", { { "", "" } } },
        { "a missing attribute gives empty text",
          "<Files><FILE path=\"/a.wav\"/><FILE name=\"b.wav\"/></Files>", { { "", "/a.wav" }, { "b.wav", "" } } },
        { "other children and deeper elements are skipped",
          "<Files><NOTE name=\"x\" path=\"/x\"/><FILE name=\"a.wav\" path=\"/a.wav\"><FILE name=\"deep\" path=\"/d\"/></FILE></Files>",
          { { "a.wav", "/a.wav" } } },
        { "the name is taken from the file, not from the path",
          "<Files><FILE name=\"Bass Drum\" path=\"/samples/kick.wav\"/></Files>", { { "Bass Drum", "/samples/kick.wav" } } },
        { "wrong root", "<List><FILE name=\"a.wav\" path=\"/a.wav\"/></List>", {} },
        { "malformed XML", "<Files><FILE name=\"a.wav\" path=\"/a.wav\"></Files>", {} },
        { "not XML at all", "kick.wav\n", {} },
        { "empty file", "", {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_EQ (loadList (writeText ("case.ini", c.document)), c.entries);
    }
}

TEST_F (ListFiles, MissingFileOrEmptyPathGivesNoPairs)
{
    EXPECT_TRUE (loadList (path ("nowhere.ini")).empty());
    EXPECT_TRUE (loadList ({}).empty());
    EXPECT_TRUE (loadList (folder.get().getFullPathName()).empty()) << "a folder is not a list file";
}

TEST_F (ListFiles, ManyEntriesRoundTrip)
{
    std::vector<ListEntry> entries;

    for (int i = 0; i < 2000; ++i)
        entries.push_back ({ "sample" + juce::String (i) + ".wav", "/samples/sample" + juce::String (i) + ".wav" });

    ASSERT_TRUE (saveListFile (path ("big.ini"), entries));
    EXPECT_EQ (loadList (path ("big.ini")), entries);
}

TEST_F (ListFiles, NamesUsersHaveReadBackAsTheyWereSaved)
{
    const auto utf8 = [] (const char* text) { return juce::String::fromUTF8 (text); };

    const std::vector<ListEntry> entries {
        { utf8 ("caf\xc3\xa9 m\xc3\xbcsli.wav"), utf8 ("/home/me/Kl\xc3\xa4nge/caf\xc3\xa9 m\xc3\xbcsli.wav") },
        { utf8 ("\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e.wav"), utf8 ("/\xe6\x97\xa5\xe6\x9c\xac/\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e.wav") },
        { "--help.wav", "/tmp/-rf/--help.wav" },
        { "  two  blanks  .wav", "/a b/  two  blanks  .wav" },
        { "tab\tnew\nline\rand\x01control.wav", "/odd/tab\tnew\nline.wav" },
        { utf8 ("emoji \xf0\x9f\x8e\xb5.wav"), utf8 ("/\xf0\x9f\x8e\xb5.wav") },
    };

    ASSERT_TRUE (saveListFile (path ("users.ini"), entries));
    EXPECT_EQ (loadList (path ("users.ini")), entries);
}

TEST_F (ListFiles, SavingKeepsTheReplacedFilesPermissionsAndLinks)
{
    const auto target = writeText ("list.ini", "old");
    ASSERT_EQ (::chmod (target.toRawUTF8(), 0640), 0);

    const auto link = folder / "link.ini";
    ASSERT_TRUE (juce::File (target).createSymbolicLink (link, true));

    ASSERT_TRUE (saveListFile (link.getFullPathName(), { { "kick.wav", "/a/kick.wav" } }));

    struct stat info {};
    ASSERT_EQ (::stat (target.toRawUTF8(), &info), 0);
    EXPECT_EQ (info.st_mode & 07777, 0640u);
    EXPECT_TRUE (link.isSymbolicLink()) << "the link stays a link";
    EXPECT_EQ (juce::File (target).loadFileAsString(), listFileText ({ { "kick.wav", "/a/kick.wav" } }));
}

TEST_F (ListFiles, OnlyARegularFileIsReplaced)
{
    // Writing through a rename would put a regular file in the place of a FIFO or a device (a
    // FIFO here: a test that fails must not replace the system's /dev/null).
    const auto fifo = folder / "fifo.ini";
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);
    const auto link = folder / "link.ini";
    ASSERT_TRUE (fifo.createSymbolicLink (link, true));

    for (const auto& target : { fifo, link })
    {
        SCOPED_TRACE (target.getFileName());
        EXPECT_FALSE (saveListFile (target.getFullPathName(), { { "kick.wav", "/a/kick.wav" } }));

        struct stat info {};
        ASSERT_EQ (::stat (fifo.getFullPathName().toRawUTF8(), &info), 0);
        EXPECT_TRUE (S_ISFIFO (info.st_mode));
    }
}
