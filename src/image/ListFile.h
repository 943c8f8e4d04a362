#pragma once

#include <juce_core/juce_core.h>

#include <vector>

class SampleList;

// Sample list files: UTF-8 XML with the root <Files> and one <FILE name="..." path="..."/> per
// sample, saved with the extension ".ini". They hold names and paths only; loading reads every
// WAV file anew.
struct ListEntry
{
    juce::String name;
    juce::String path;

    bool operator== (const ListEntry& other) const { return name == other.name && path == other.path; }
};

// The document as it is written: CR LF line ends, the XML header, an empty line, two-space
// indent, and the XML writer's escaping and wrapping.
juce::String listFileText (const std::vector<ListEntry>& entries);

// Why the entries cannot be saved as a list file: a name or path holding a character that XML 1.0
// cannot hold (ESC, say), which the XML writer would write as a reference no XML reader takes.
// Names the first such entry; empty when every entry can be saved.
juce::String findEntryXmlCannotHold (const std::vector<ListEntry>& entries);

// Writes the list through a temporary file beside the target, so an existing file is replaced
// whole or left as it was (keeping its permissions). Does nothing for an empty path; false when
// nothing was written, and then `failure`, when given, says why with the path and the system's
// reason.
bool saveListFile (const juce::String& path, const std::vector<ListEntry>& entries, juce::String* failure = nullptr);

// The (name, path) pairs of a list file, in document order. A root other than Files, a missing,
// unreadable or malformed file and an empty path give no pairs (readListFile in ListFileReader.h
// also tells why). Tags are matched without regard to letter case, attribute names exactly; a
// missing attribute gives empty text.
std::vector<ListEntry> loadList (const juce::String& path);

// "Load List": appends the samples of a list file to the sample list, reading each WAV file,
// without a limit and without the duplicate test. A list file that yields nothing adds nothing;
// the text returned then says why (it is empty when the file was read, even without entries).
juce::String addListFileEntries (SampleList& list, const juce::String& path);
