#pragma once

#include <juce_core/juce_core.h>

#include <cstdio>

// What ReplacingFile asks of the operating system, one file per platform: ReplacingFilePosix.cpp
// and ReplacingFileWindows.cpp.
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

Target examine (const juce::File& target);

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
Created createExclusive (const juce::File& file, const juce::File& permissionsFrom, std::FILE*& stream);

// The existing file, opened for writing in binary without being truncated.
std::FILE* openForUpdate (const juce::File& file);

// Flushes the stream and has the system write the file to the disk.
bool flushToDisk (std::FILE* stream);

// Puts `from` in the place of `to` in one step, replacing it.
bool moveOver (const juce::File& from, const juce::File& to);
} // namespace ReplacingFilePlatform
