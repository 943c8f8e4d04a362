#include "common/ReplacingFile.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

// A symbolic link at the replaced name: a user's link to their image stays a link and the file it
// leads to gets the new content; the program's own record replaces a link put in its place and
// leaves the file it led to as it was.
namespace
{
struct LinkCase
{
    const char* name;
    ReplacingFile::Links links;
    bool nameStaysALink;
    bool linkedFileGetsTheNewContent;
};

void PrintTo (const LinkCase& c, std::ostream* out) { *out << c.name; }

class ReplacingALink : public testing::TestWithParam<LinkCase>
{
protected:
    TemporaryFolder folder;
};
} // namespace

TEST_P (ReplacingALink, ReplacesWhatTheModeSaysAndNothingElse)
{
    const auto& c = GetParam();
    const auto linked = folder / "kick é.wav";
    const auto name = folder / "rwtemp.progress";
    ASSERT_TRUE (linked.replaceWithText ("the user's own file"));
    ASSERT_TRUE (linked.createSymbolicLink (name, true));

    ReplacingFile replacing (name, c.links);
    ASSERT_TRUE (replacing.openedOk()) << replacing.describeFailure();
    const juce::String text = "new content";
    ASSERT_TRUE (replacing.write (text.toRawUTF8(), (size_t) text.getNumBytesAsUTF8())) << replacing.describeFailure();
    ASSERT_TRUE (replacing.commit()) << replacing.describeFailure();

    EXPECT_EQ (name.isSymbolicLink(), c.nameStaysALink);
    EXPECT_EQ (name.loadFileAsString(), text);
    EXPECT_EQ (linked.loadFileAsString(), c.linkedFileGetsTheNewContent ? text : juce::String ("the user's own file"));
}

INSTANTIATE_TEST_SUITE_P (Modes, ReplacingALink,
                          testing::Values (LinkCase { "WhatTheyLeadTo", ReplacingFile::Links::replaceWhatTheyLeadTo, true, true },
                                           LinkCase { "TheNameItself", ReplacingFile::Links::replaceTheNameItself, false, false }),
                          [] (const testing::TestParamInfo<LinkCase>& test) { return std::string (test.param.name); });
