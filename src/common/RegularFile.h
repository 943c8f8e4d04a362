#pragma once

#include <juce_core/juce_core.h>

#include <memory>

// Reading files that the user names without trusting what they are. A FIFO or a character device
// (a link to /dev/zero, say) passes juce::File::existsAsFile() and opens blocking or never ends;
// only regular files are ever opened here, and the check is made on the opened descriptor, so a
// file swapped for something else between a check and the open is still refused.
namespace RegularFile
{
// True when the path leads, through any symbolic links, to a regular file.
bool exists (const juce::File& file);

// A stream over the regular file, or nullptr for anything else: missing, unreadable, a folder, a
// FIFO, a device or a socket. Opening never blocks. Each read goes on until it has the bytes asked
// for or the file ends, however few a network file system hands out at a time.
std::unique_ptr<juce::InputStream> openForReading (const juce::File& file);

// The whole regular file, when it holds at most maxBytes; false otherwise (nothing more than
// maxBytes + 1 bytes is ever read).
bool readWhole (const juce::File& file, juce::int64 maxBytes, juce::MemoryBlock& destination);

// True when both paths exist and name one file (the same device and inode, or volume and file
// index on Windows), however they are spelled and through whatever links.
bool isSameFile (const juce::File& first, const juce::File& second);

// True when writing through either path would write one file: isSameFile, or, where it does not
// exist yet, the same name through any links in the same folder.
bool wouldWriteTheSameFile (const juce::File& first, const juce::File& second);
} // namespace RegularFile
