#pragma once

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
    // changes that later ones undid, and from then on keeps each change of the flash in it. A
    // file that does not exist, or is empty, is a new flash. A file of another kind, or damaged
    // before its end, is refused and left as it is; a last change cut short (the module was
    // killed while it was being written) is dropped.
    static Opened open (const juce::File& file, SparseFlash& flash);

    ~FlashFile();

    // Whether a change could not be written; the module goes on, and says so.
    bool hasFailed() const noexcept { return failed; }

    const juce::File& getFile() const noexcept { return file; }

private:
    FlashFile (juce::File file, std::unique_ptr<juce::FileOutputStream> out);

    void keep (SparseFlash::ChangeKind kind, juce::uint64 byteAddress, const juce::uint8* data, std::size_t numBytes);

    const juce::File file;
    std::unique_ptr<juce::FileOutputStream> out;
    bool failed = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FlashFile)
};
