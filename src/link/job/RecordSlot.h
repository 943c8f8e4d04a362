#pragma once

#include <juce_core/juce_core.h>

// The place where the job keeps its progress record, looked at without following a link: the
// record is only ever read, replaced or removed when that place holds a regular file (or
// nothing), so that a symbolic link, a FIFO, a folder or a device that a user or another program
// put there is never written through, blocked on or deleted. One file per platform:
// RecordSlotPosix.cpp and RecordSlotWindows.cpp.
namespace RecordSlot
{
enum class Content
{
    nothing,
    regularFile,
    symbolicLink,
    folder,
    fifo,
    otherKind   // a device or a socket
};

Content lookAt (const juce::File& place);

// "a symbolic link", "a folder", "a FIFO", "a device or a socket"; empty for nothing and a file.
juce::String describe (Content content);

// Why the regular file there cannot be opened for reading ("Permission denied"); empty when it can.
juce::String whyUnreadable (const juce::File& place);

// Removes the regular file there (never a folder); the system's reason when it could not.
juce::String removeFile (const juce::File& place);
} // namespace RecordSlot
