#include "ui/HelpDocument.h"

#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

namespace
{
struct RecordingLauncher
{
    std::vector<juce::StringArray> starts;

    HelpDocument::Launcher launcher()
    {
        return [this] (const juce::StringArray& arguments)
        {
            starts.push_back (arguments);
            return true;
        };
    }
};
} // namespace

TEST (HelpDocument, OpensReadmeOfTheFolderWithTheDesktopOpener)
{
    TemporaryFolder folder;
    (folder / "readme.pdf").replaceWithText ("%PDF-1.4");
    RecordingLauncher launcher;

    EXPECT_TRUE (HelpDocument::open (folder.get(), launcher.launcher()));

    ASSERT_EQ (launcher.starts.size(), 1u);
    EXPECT_EQ (launcher.starts[0], (juce::StringArray { "xdg-open", (folder / "readme.pdf").getFullPathName() }));
}

TEST (HelpDocument, MissingDocumentStartsNothing)
{
    TemporaryFolder folder;
    (folder / "README.PDF.txt").replaceWithText ("not it");
    RecordingLauncher launcher;

    EXPECT_FALSE (HelpDocument::open (folder.get(), launcher.launcher()));
    EXPECT_TRUE (launcher.starts.empty());
}

TEST (HelpDocument, TheProductLauncherRunsTheProgramWithoutAShell)
{
    // "printf" run through a shell would expand the $(...) and write the file; started directly
    // it only prints its arguments.
    TemporaryFolder folder;
    const auto marker = folder / "ran";
    const juce::String argument = "$(touch " + marker.getFullPathName() + ")";

    ASSERT_TRUE (HelpDocument::startDetached ({ "printf", "%s", argument }));
    juce::Thread::sleep (300);
    EXPECT_FALSE (marker.exists());

    EXPECT_FALSE (HelpDocument::startDetached ({ "no-such-program-anywhere" }));
    EXPECT_FALSE (HelpDocument::startDetached ({}));
}
