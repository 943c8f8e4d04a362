// The Windows side of the platform layer, as Windows (here Wine) answers it.
#include "common/RegularFile.h"
#include "common/ReplacingFile.h"
#include "image/WorkingFolder.h"
#include "support/TemporaryFolder.h"
#include "ui/HelpDocument.h"

#include <gtest/gtest.h>

#include <windows.h>

TEST (WindowsWorkingFolder, IsTheUsersRoamingApplicationDataFolder)
{
    // The system's own word for the folder, independent of JUCE: the APPDATA variable it sets.
    const auto roaming = juce::SystemStats::getEnvironmentVariable ("APPDATA", {});
    ASSERT_TRUE (roaming.isNotEmpty());

    EXPECT_TRUE (juce::File (WorkingFolder::find()) == juce::File (roaming));
    EXPECT_TRUE (WorkingFolder::find().endsWithIgnoreCase ("\\AppData\\Roaming"));
    EXPECT_TRUE (WorkingFolder::imageFileIn (WorkingFolder::find()) == juce::File (roaming).getChildFile ("rwtemp.rom"));
}

TEST (WindowsFiles, DevicesAreNotRegularFiles)
{
    for (const auto* device : { "\\\\.\\NUL", "\\\\.\\CON" })
    {
        SCOPED_TRACE (device);
        EXPECT_FALSE (RegularFile::exists (juce::File (device)));
        EXPECT_EQ (RegularFile::openForReading (juce::File (device)), nullptr);
    }
}

TEST (WindowsFiles, ANameSpelledInOtherLettersIsTheSameFile)
{
    TemporaryFolder folder;
    const auto file = folder / "Kick Ü.wav";
    ASSERT_TRUE (file.replaceWithText ("x"));

    // Windows file names ignore case; an image written to "KICK Ü.WAV" must not overwrite it.
    EXPECT_TRUE (RegularFile::isSameFile (file, folder / "KICK Ü.WAV"));
    EXPECT_FALSE (RegularFile::isSameFile (file, folder.get()));
}

TEST (WindowsFiles, AReadOnlyFileIsNotReplaced)
{
    TemporaryFolder folder;
    const auto file = folder / "日本語.rom";
    ASSERT_TRUE (file.replaceWithText ("old"));
    ASSERT_TRUE (file.setReadOnly (true));

    const char newContent[] = "new";
    EXPECT_FALSE (replaceFileWithBytes (file, newContent, 3));
    EXPECT_EQ (file.loadFileAsString(), "old");
    EXPECT_EQ (folder.get().getNumberOfChildFiles (juce::File::findFiles), 1);
}

TEST (WindowsFiles, AReplacedFileIsNotLeftHidden)
{
    TemporaryFolder folder;
    const auto file = folder / "rwtemp.rom";
    const char content[] = "image";
    ASSERT_TRUE (replaceFileWithBytes (file, content, 5));

    const auto attributes = ::GetFileAttributesW (file.getFullPathName().toWideCharPointer());
    ASSERT_NE (attributes, INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ (attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY), 0u);
}

TEST (WindowsHelpDocument, TheShellGetsTheDocumentsPathAsItsOneArgument)
{
    TemporaryFolder folder;
    const auto documentFolder = folder / "Hilfe & Übersicht";
    documentFolder.createDirectory();
    ASSERT_TRUE (documentFolder.getChildFile ("readme.pdf").replaceWithText ("%PDF-1.4"));

    juce::StringArray launched;
    const bool opened = HelpDocument::open (documentFolder, [&] (const juce::StringArray& arguments)
    {
        launched = arguments;
        return true;
    });

    EXPECT_TRUE (opened);
    EXPECT_EQ (launched, juce::StringArray (documentFolder.getChildFile ("readme.pdf").getFullPathName()));
}

TEST (WindowsHelpDocument, TheShellsFailureIsReported)
{
    TemporaryFolder folder;

    // No such document: ShellExecuteW answers 32 or less.
    EXPECT_FALSE (HelpDocument::startDetached ({ (folder / "missing.pdf").getFullPathName() }));
    // Only one document, never a command line of several parts.
    EXPECT_FALSE (HelpDocument::startDetached ({ "cmd.exe", "/c", "echo" }));
}
