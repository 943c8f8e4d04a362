#pragma once

#include <juce_core/juce_core.h>

#include <cstdio>

// Writes a file so that the one it replaces is never destroyed: everything goes into a temporary
// file in the same folder, which takes the target's place by a rename only once it is complete
// and on the disk. A write that fails halfway (a full disk, a size over a limit, a crash) leaves
// the old file as it was. The new file keeps the old one's permissions; a symbolic link stays a
// link, and the file it leads to is the one replaced, unless the writer asks for the name itself.
class ReplacingFile final
{
public:
    enum class Links
    {
        // A user's link to their image or list stays a link: what it leads to is replaced.
        replaceWhatTheyLeadTo,

        // The program's own files (the progress record) are never written through a link that
        // someone put in their place: the rename replaces the name, the link's target stays.
        replaceTheNameItself
    };

    explicit ReplacingFile (const juce::File& target, Links links = Links::replaceWhatTheyLeadTo);

    // Removes the temporary file unless it was committed.
    ~ReplacingFile();

    // False when the temporary file could not be made (a missing or read-only folder).
    bool openedOk() const noexcept { return temporary != juce::File(); }

    // Why the file could not be opened, in words for the user ("/x/y.rom is a folder", "/x/y.rom
    // could not be created: Read-only file system"); empty when it was.
    juce::String describeOpenFailure() const;

    // Why the last step failed, with the path and the system's reason, in words for the user:
    // the open failure, or "/x/y.rom could not be written: No space left on device", or the
    // rename that should have put it in place. Empty while nothing failed.
    juce::String describeFailure() const;

    // Writes the bytes to the stream; false, with the reason kept for describeFailure, when they
    // could not all be written. Writers that write to getStream() themselves get the reason that
    // commit() finds.
    bool write (const void* data, size_t numBytes);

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
    void fail (const juce::String& whatFailed);

    juce::File target;
    juce::File temporary;
    std::FILE* stream = nullptr;

    // The system's reason for a refused target or a temporary file that could not be made.
    juce::String openReason;

    // What failed after the file was opened, in words for the user.
    juce::String failure;

    JUCE_DECLARE_NON_COPYABLE (ReplacingFile)
};

// The whole content at once, through a ReplacingFile. False when nothing was replaced; then
// `failure`, when given, says why with the path and the system's reason.
bool replaceFileWithBytes (const juce::File& target, const void* data, size_t numBytes, juce::String* failure = nullptr);
