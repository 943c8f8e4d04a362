#pragma once

#include "ReplacingFile.h"

#include <juce_core/juce_core.h>

#include <memory>

// A framework output stream that writes into a ReplacingFile, for writers that take a
// juce::OutputStream (the trace of the MIDI messages sent). Every write goes through
// ReplacingFile::write, so that a write that fails keeps the system's reason, which
// juce::FileOutputStream loses when the system writes only part of a buffer (a full disk, a size
// limit). Written from the start on; the file still has to be committed, and once it is (or was
// discarded), every write fails. The stream shares the file, so that a writer that outlives its
// owner never writes through a file that is gone.
class ReplacingFileStream final : public juce::OutputStream
{
public:
    explicit ReplacingFileStream (std::shared_ptr<ReplacingFile> file);

    // False when the file gives no stream to write to.
    bool openedOk() const { return file->getStream() != nullptr; }

    void flush() override;
    juce::int64 getPosition() override { return position; }
    bool setPosition (juce::int64) override { return false; }
    bool write (const void* data, size_t numBytes) override;

private:
    std::shared_ptr<ReplacingFile> file;
    juce::int64 position = 0;

    JUCE_DECLARE_NON_COPYABLE (ReplacingFileStream)
};
