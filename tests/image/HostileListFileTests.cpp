#include "image/ListFile.h"
#include "image/ListFileReader.h"
#include "samples/SampleList.h"

#include "support/StackDumpingTimeLimit.h"
#include "support/TemporaryFolder.h"
#include "support/UserMessageRecorder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

// List files as strangers make them: each of these once froze, crashed or misled the program
// when given to "Load List" or to the command line. Every one must end at once, add nothing,
// show no box, and say why.
namespace
{
juce::String repeated (const juce::String& text, int times)
{
    juce::String result;
    result.preallocateBytes ((size_t) (text.getNumBytesAsUTF8() * (size_t) times + 1));

    for (int i = 0; i < times; ++i)
        result << text;

    return result;
}

juce::MemoryBlock bytesOf (const juce::String& text)
{
    return juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8());
}

juce::MemoryBlock rawBytes (std::initializer_list<const char*> parts)
{
    juce::MemoryBlock block;

    for (const auto* part : parts)
        block.append (part, std::strlen (part));

    return block;
}

juce::MemoryBlock withZeroByteInside (const juce::String& text)
{
    auto block = bytesOf (text);
    block[block.getSize() / 2] = 0;
    return block;
}

// Elements nested `levels` deep, Files being the first level.
juce::String nested (int levels)
{
    return "<Files>" + repeated ("<a>", levels - 1) + repeated ("</a>", levels - 1) + "</Files>";
}

// Entities that each expand to ten of the one before: 13 KB of them once took 44 s.
juce::String quadraticEntities()
{
    juce::String text = "<!DOCTYPE Files [<!ENTITY e0 \"" + repeated ("x", 1000) + "\">";

    for (int i = 1; i < 12; ++i)
        text << "<!ENTITY e" << i << " \"" << repeated ("&e" + juce::String (i - 1) + ";", 10) << "\">";

    return text + "]><Files><FILE name=\"&e11;\" path=\"/a.wav\"/></Files>";
}

struct HostileCase
{
    const char* what;
    juce::MemoryBlock bytes;
    const char* reason;   // a part of the reason given
};

std::vector<HostileCase> hostileFiles()
{
    const juce::String good = "<Files><FILE name=\"a.wav\" path=\"/a.wav\"/></Files>";

    return {
        { "a processing instruction without a name, which looped for ever", bytesOf ("<Files><?" "?>1"), "not well-formed" },
        { "an entity that refers to itself",
          bytesOf ("<!DOCTYPE Files [<!ENTITY a \"&a;\">]><Files><FILE name=\"&a;\" path=\"/a.wav\"/></Files>"), "declaration" },
        { "50,000 nested elements", bytesOf (nested (50000)), "deeper than 8" },
        { "invalid UTF-8 in a closing tag",
          rawBytes ({ "<Files><FILE name=\"a.wav\" path=\"/a.wav\"/></Fi\xc3", "\xff\xfe", "les>" }), "UTF-8" },
        { "a parameter entity reading /dev/zero",
          bytesOf ("<!DOCTYPE Files [<!ENTITY % x SYSTEM \"/dev/zero\"> %x;]>" + good), "declaration" },
        { "an external entity that puts another file's text into a name",
          bytesOf ("<!DOCTYPE Files [<!ENTITY x SYSTEM \"file:///etc/hostname\">]><Files><FILE name=\"&x;\" path=\"/a.wav\"/></Files>"),
          "declaration" },
        { "nested entities expanding quadratically", bytesOf (quadraticEntities()), "declaration" },
        { "a declaration in lower case", bytesOf ("<!doctype Files>" + good), "declaration" },
        { "a character reference to half a surrogate pair",
          bytesOf ("<Files><FILE name=\"&#xD800;\" path=\"/a.wav\"/></Files>"), "character reference" },
        { "a zero byte", withZeroByteInside (good), "UTF-8" },
        { "UTF-16 text", rawBytes ({ "\xff\xfe<\0F\0i\0l\0e\0s\0/\0>\0" }), "UTF-8" },
        { "an overlong form of '<'", rawBytes ({ "<Files>\xc0\xbc</Files>" }), "UTF-8" },
        { "two root elements", bytesOf (good + good), "more than one root" },
        { "a wrong root", bytesOf ("<List><FILE name=\"a.wav\" path=\"/a.wav\"/></List>"), "<List>" },
        { "an unclosed root", bytesOf ("<Files><FILE name=\"a.wav\" path=\"/a.wav\"/>"), "not well-formed" },
        { "nothing at all", juce::MemoryBlock(), "No document element" },
    };
}

class HostileListFiles : public testing::Test
{
protected:
    juce::String write (const juce::MemoryBlock& bytes) const
    {
        const auto file = folder / "hostile.ini";
        EXPECT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()) || bytes.isEmpty());

        if (bytes.isEmpty())
            file.create();

        return file.getFullPathName();
    }

    // "Load List" as the window runs it, into a list that already holds one sample.
    juce::String loadIntoList (const juce::String& path)
    {
        SampleList list;
        list.addListEntries ({ { "kept.wav", "/kept.wav" } });

        const auto problem = addListFileEntries (list, path);

        EXPECT_EQ (list.getNumEntries(), 1) << "nothing is added";
        EXPECT_TRUE (messages.messages.empty()) << "no box is shown";
        return problem;
    }

    TemporaryFolder folder;
    UserMessageRecorder messages;
};
} // namespace

TEST_F (HostileListFiles, EachEndsAtOnceAddingNothingAndSaysWhy)
{
    // A hang would otherwise show only as the runner's time-out.
    const StackDumpingTimeLimit limit (60);

    for (const auto& c : hostileFiles())
    {
        SCOPED_TRACE (c.what);
        const auto problem = loadIntoList (write (c.bytes));

        EXPECT_TRUE (problem.contains (c.reason)) << problem;
    }
}

TEST_F (HostileListFiles, NestingIsAllowedToEightLevelsAndNoDeeper)
{
    EXPECT_TRUE (parseListFile (bytesOf (nested (8)).getData(), bytesOf (nested (8)).getSize()).wasRead());

    const auto tooDeep = bytesOf (nested (9));
    EXPECT_TRUE (parseListFile (tooDeep.getData(), tooDeep.getSize()).problem.contains ("deeper than 8"));
}

TEST_F (HostileListFiles, FilesOver16MbAreRefusedUnread)
{
    // A valid list padded with blanks: at the limit it is read, one byte more refuses it.
    auto atLimit = bytesOf ("<Files><FILE name=\"a.wav\" path=\"/a.wav\"/></Files>");
    const auto documentSize = atLimit.getSize();
    atLimit.setSize ((size_t) ListFileLimits::maxBytes);
    std::memset (static_cast<char*> (atLimit.getData()) + documentSize, ' ', atLimit.getSize() - documentSize);

    EXPECT_EQ (readListFile (write (atLimit)).entries.size(), 1u);

    atLimit.append (" ", 1);
    EXPECT_TRUE (loadIntoList (write (atLimit)).contains ("16 MB"));
}

TEST_F (HostileListFiles, OnlyRegularFilesAreOpened)
{
    const StackDumpingTimeLimit limit (60);

    const auto fifo = folder / "fifo.ini";
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);

    const auto zeros = folder / "zeros.ini";
    ASSERT_TRUE (juce::File ("/dev/zero").createSymbolicLink (zeros, true));

    for (const auto& path : { fifo.getFullPathName(), zeros.getFullPathName(), folder.get().getFullPathName(),
                              (folder / "missing.ini").getFullPathName() })
    {
        SCOPED_TRACE (path);
        EXPECT_TRUE (loadIntoList (path).contains ("cannot be opened"));
    }
}

TEST_F (HostileListFiles, WhatTheWriterWritesAndHandMadeListsStillRead)
{
    struct Case
    {
        const char* what;
        juce::MemoryBlock bytes;
        std::vector<ListEntry> entries;
    };

    const auto utf8 = [] (const char* text) { return juce::String::fromUTF8 (text); };

    const Case cases[] = {
        { "the five predefined entities and character references",
          bytesOf ("<Files><FILE name=\"&lt;&amp;&gt;&quot;&apos;&#233;&#x65E5;\" path=\"/a.wav\"/></Files>"),
          { { utf8 ("<&>\"'\xc3\xa9\xe6\x97\xa5"), "/a.wav" } } },
        { "raw UTF-8 after a byte-order mark",
          rawBytes ({ "\xef\xbb\xbf<Files><FILE name=\"\xc3\xbc \xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e\" path=\"/-x/a b.wav\"/></Files>" }),
          { { utf8 ("\xc3\xbc \xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e"), "/-x/a b.wav" } } },
        { "comments, CDATA and a declaration of UTF-8",
          bytesOf ("<?xml version=\"1.0\" encoding=\"UTF-8\"?><!-- mine --><Files><![CDATA[x]]><FILE name=\"a\" path=\"/a\"/></Files>"),
          { { "a", "/a" } } },
        { "an entity the parser does not know stays text, expanding nothing",
          bytesOf ("<Files><FILE name=\"&x;\" path=\"/a\"/></Files>"), { { "&x;", "/a" } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto reading = parseListFile (c.bytes.getData(), c.bytes.getSize());
        EXPECT_TRUE (reading.wasRead()) << reading.problem;
        EXPECT_EQ (reading.entries, c.entries);
    }
}
