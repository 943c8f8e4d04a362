#pragma once

#include "FlashFileLock.h"
#include "SparseFlash.h"

#include <juce_core/juce_core.h>

#include <memory>

// The software module's flash kept in a file, as a chip keeps its flash over a power cycle: what
// the file holds is loaded when the module starts, and each erase and each programmed chunk goes
// through to the file before the module answers it, so that a module killed at any moment loses
// only the message it was working on.
//
// The file holds the flash's changes in order, each an erase or a write at a byte address (see
// FlashFile.cpp). It is our own format, not a picture of the chip: besides the bytes it keeps
// which bytes were erased and which programmed since, so that a module started again refuses a
// write into bytes that were never erased, or that were programmed already, as it did before.
class FlashFile final
{
public:
    struct Opened
    {
        // Null when the file cannot be used; problem says why.
        std::unique_ptr<FlashFile> file;
        juce::String problem;

        // What the file brought, for the module's first lines: "new", or how much was erased and
        // programmed before, and whether a last change cut short was dropped.
        juce::String summary;
    };

    // Loads what the file holds into a flash that has just started, writes it again without the
    // changes that later ones undid, and from then on keeps each change of the flash in it,
    // holding the file so that no second module uses it meanwhile. A file that does not exist, or
    // is empty, is a new flash. A file of another kind, one damaged anywhere (each change carries
    // checks of its own), or one another module holds, is refused and left as it is; only a last
    // change cut short (the module was killed while it was being written) is dropped.
    static Opened open (const juce::File& file, SparseFlash& flash);

    ~FlashFile();

    // Whether a change could not be written since the file was opened. The flash did not make
    // that change: the module refused it, as a chip that failed to program.
    bool hasFailed() const noexcept { return failed; }

    const juce::File& getFile() const noexcept { return file; }

private:
    FlashFile (juce::File file, std::unique_ptr<FlashFileLock> lock, std::unique_ptr<juce::FileOutputStream> out);

    juce::String keep (SparseFlash::ChangeKind kind, juce::uint64 byteAddress, const juce::uint8* data, std::size_t numBytes);
    juce::String dropPartOfAChange (juce::int64 keptEnd);

    const juce::File file;

    // Declared before the stream, so that the file is held until the stream has closed.
    std::unique_ptr<FlashFileLock> lock;
    std::unique_ptr<juce::FileOutputStream> out;
    bool failed = false;

    // The file's end could not be put back after a change failed halfway: nothing more is kept.
    juce::String broken;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FlashFile)
};
