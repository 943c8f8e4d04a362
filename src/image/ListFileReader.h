#pragma once

#include "ListFile.h"

// Reading list files that may come from anywhere. Besides the document rules of ListFile.h, a
// file is refused before it is parsed when it is larger than 16 MB, is not UTF-8 text, or holds
// a markup declaration (a DOCTYPE, an ENTITY): list files never carry one, and entity expansion
// is the road by which a few bytes freeze the program or read other files. The parser (pugixml)
// knows only the five predefined entities and character references; elements nested deeper than
// eight levels refuse the file after parsing, before anything is taken from it.
struct ListFileReading
{
    std::vector<ListEntry> entries;
    juce::String problem;   // why the file gives no entries; empty when it was read

    bool wasRead() const noexcept { return problem.isEmpty(); }
};

namespace ListFileLimits
{
constexpr juce::int64 maxBytes = 16 * 1024 * 1024;
constexpr int maxDepth = 8;
} // namespace ListFileLimits

// A list file's bytes, as they would come from a file.
ListFileReading parseListFile (const void* data, size_t numBytes);

// The list file at the path; only a regular file is opened.
ListFileReading readListFile (const juce::String& path);
