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
    const auto documents = folder / juce::String::fromUTF8 ("-help é 日本語");
    ASSERT_TRUE (documents.createDirectory());
    documents.getChildFile ("readme.pdf").replaceWithText ("%PDF-1.4");
    RecordingLauncher launcher;

    EXPECT_TRUE (HelpDocument::open (documents, launcher.launcher()));

    ASSERT_EQ (launcher.starts.size(), 1u);
    EXPECT_EQ (launcher.starts[0], (juce::StringArray { "xdg-open", documents.getChildFile ("readme.pdf").getFullPathName() }))
        << "the path is one argument, blanks and all";
}

TEST (HelpDocument, MissingDocumentStartsNothing)
{
    TemporaryFolder folder;
    (folder / "README.PDF.txt").replaceWithText ("not it");
    RecordingLauncher launcher;

    EXPECT_FALSE (HelpDocument::open (folder.get(), launcher.launcher()));
    EXPECT_TRUE (launcher.starts.empty());
}

TEST (HelpDocument, TheProductLauncherReallyStartsTheProgram)
{
    TemporaryFolder folder;
    const auto trace = folder / juce::String::fromUTF8 ("-started é 日本語");

    ASSERT_TRUE (HelpDocument::startDetached ({ "touch", trace.getFullPathName() }));

    bool started = false;

    for (int waited = 0; waited < 5000 && ! started; waited += 20)
    {
        juce::Thread::sleep (20);
        started = trace.existsAsFile();
    }

    EXPECT_TRUE (started) << "success means the program ran";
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
