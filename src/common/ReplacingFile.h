#pragma once

#include <juce_core/juce_core.h>

#include <cstdio>

// Writes a file so that the one it replaces is never destroyed: everything goes into a temporary
// file in the same folder, which takes the target's place by a rename only once it is complete
// and on the disk. A write that fails halfway (a full disk, a size over a limit, a crash) leaves
// the old file as it was. The new file keeps the old one's permissions; a symbolic link stays a
// link, and the file it leads to is the one replaced.
class ReplacingFile final
{
public:
    explicit ReplacingFile (const juce::File& target);

    // Removes the temporary file unless it was committed.
    ~ReplacingFile();

    // False when the temporary file could not be made (a missing or read-only folder).
    bool openedOk() const noexcept { return temporary != juce::File(); }

    // Why the file could not be opened, in words for the user ("/x/y.rom is a folder"); empty
    // when it was.
    juce::String describeOpenFailure() const;

    // Where to write; nullptr when not opened. Windows lets no other writer open a file that a
    // stream holds open, so the stream is opened when first asked for: a writer uses either this
    // stream or the temporary file by its name, never both.
    std::FILE* getStream();

    // The temporary file, for writers that open it by name; it is empty and stays where it is
    // until commit().
    const juce::File& getTemporaryFile() const noexcept { return temporary; }

    // The file that commit() replaces.
    const juce::File& getTarget() const noexcept { return target; }

    // Flushes, syncs and closes the temporary file and renames it over the target. False, with
    // the target as it was, when any of that fails or a write to the stream failed before.
    bool commit();

    // Closes and removes the temporary file; the target stays as it was.
    void discard();

private:
    juce::File target;
    juce::File temporary;
    std::FILE* stream = nullptr;

    JUCE_DECLARE_NON_COPYABLE (ReplacingFile)
};

// The whole content at once, through a ReplacingFile. False when nothing was replaced.
bool replaceFileWithBytes (const juce::File& target, const void* data, size_t numBytes);
