#pragma once

#include <juce_core/juce_core.h>

#include <cstdio>

// What ReplacingFile asks of the operating system, one file per platform: ReplacingFilePosix.cpp
// and ReplacingFileWindows.cpp. A call that fails puts the system's own words for why into
// `reason` ("No space left on device"), taken right at the failing call, before any other call can
// change the error it left.
namespace ReplacingFilePlatform
{
// The file a path leads to through any links; the path itself when it leads nowhere.
juce::File resolveLinks (const juce::File& file);

enum class Target
{
    missing,     // nothing there yet
    replaceable, // a regular file the user may write
    refused      // a folder, a device, or a file the user may not write
};

// `reason` is set when a regular file may not be written.
Target examine (const juce::File& target, juce::String& reason);

enum class Created
{
    opened,
    nameTaken,
    failed
};

// Creates the file, which must not exist yet. Its permissions are those of permissionsFrom when
// that file exists (where the platform keeps them on the file), otherwise those any new file of
// the user's gets. Where the platform allows, `stream` is the file opened for writing in binary
// (Linux: from the descriptor that created it); otherwise nullptr, and openForUpdate opens it.
Created createExclusive (const juce::File& file, const juce::File& permissionsFrom, std::FILE*& stream, juce::String& reason);

// The existing file, opened for writing in binary without being truncated.
std::FILE* openForUpdate (const juce::File& file, juce::String& reason);

// Writes all the bytes to the stream.
bool writeAll (std::FILE* stream, const void* data, size_t numBytes, juce::String& reason);

// Flushes the stream and has the system write the file to the disk.
bool flushToDisk (std::FILE* stream, juce::String& reason);

// Closes the stream; false when what it still held could not be written.
bool close (std::FILE* stream, juce::String& reason);

// Puts `from` in the place of `to` in one step, replacing it.
bool moveOver (const juce::File& from, const juce::File& to, juce::String& reason);

// Removes the file; true when it is gone, also when it never was there.
bool remove (const juce::File& file, juce::String& reason);
} // namespace ReplacingFilePlatform
