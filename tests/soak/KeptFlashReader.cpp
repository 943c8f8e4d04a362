// Reads the image area out of a software module's kept flash file (`wavtransfer module --flash`)
// with the module's own loading code, so that a script can compare it with the image:
//
//   kept-flash-reader FLASH_FILE BYTE_COUNT OUT
//
// Writes BYTE_COUNT bytes of the flash, from the image's address (word 0x5010000) on, to OUT.
// Bytes never erased hold the flash's earlier content, as the module would read them. A change
// cut short at the file's end (the module is still writing it) is dropped, as the module drops
// it when it starts. Exit code 0 when OUT was written, 2 when the file could not be read.
#include "link/job/QueueProgramJob.h"
#include "virtual-module/FlashFile.h"
#include "virtual-module/SparseFlash.h"

#include <cstdio>
#include <vector>

namespace
{
int fail (const juce::String& text)
{
    std::fprintf (stderr, "kept-flash-reader: %s\n", text.toRawUTF8());
    return 2;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 4)
        return fail ("usage: kept-flash-reader FLASH_FILE BYTE_COUNT OUT");

    const juce::File kept (juce::File::getCurrentWorkingDirectory().getChildFile (juce::CharPointer_UTF8 (argv[1])));
    const juce::String countText { juce::CharPointer_UTF8 (argv[2]) };
    const juce::File out (juce::File::getCurrentWorkingDirectory().getChildFile (juce::CharPointer_UTF8 (argv[3])));

    if (countText.isEmpty() || ! countText.containsOnly ("0123456789") || countText.length() > 10)
        return fail ("BYTE_COUNT must be a number of bytes, not \"" + countText + "\"");

    const auto count = (std::size_t) countText.getLargeIntValue();
    const auto imageAddress = (juce::uint64) kImageFlashOffsetWords * 2;

    if (! SparseFlash::contains (imageAddress, count))
        return fail (countText + " bytes from the image's address leave the flash");

    // Loading a flash file writes it again compactly and keeps it open for the changes to come:
    // the module that owns this one is still running, so a copy is loaded instead.
    const auto copy = out.getSiblingFile (out.getFileName() + ".kept-copy");

    if (! kept.copyFileTo (copy))
        return fail ("cannot copy " + kept.getFullPathName() + " to " + copy.getFullPathName());

    SparseFlash flash;
    juce::String problem;

    {
        const auto opened = FlashFile::open (copy, flash);
        problem = opened.problem;
    }

    copy.deleteFile();

    if (problem.isNotEmpty())
        return fail (problem);

    std::vector<juce::uint8> bytes (count);
    flash.read (imageAddress, bytes.data(), count);

    if (! out.replaceWithData (bytes.data(), bytes.size()))
        return fail ("cannot write " + out.getFullPathName());

    return 0;
}
