#include "TemporaryFolder.h"

TemporaryFolder::TemporaryFolder()
    : folder (juce::File::getSpecialLocation (juce::File::tempDirectory)
                  .getNonexistentChildFile ("torvesk-test-" + juce::Uuid().toString().substring (0, 12), {}, false))
{
    // A name of its own for each folder: test runs beside each other (two builds' tests on one
    // machine) could otherwise both pick the first free name and share, then delete, one folder.
    folder.createDirectory();
}

TemporaryFolder::~TemporaryFolder()
{
    // Tests make files read-only to provoke failures; give the rights back before deleting.
    for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFilesAndDirectories))
        entry.getFile().setReadOnly (false);

    folder.setReadOnly (false);
    folder.deleteRecursively();
}
