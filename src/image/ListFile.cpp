#include "ListFile.h"

#include "ListFileReader.h"

#include "common/ReplacingFile.h"
#include "common/TerminalSafeText.h"
#include "samples/SampleList.h"

namespace
{
std::unique_ptr<juce::XmlElement> makeDocument (const std::vector<ListEntry>& entries)
{
    auto root = std::make_unique<juce::XmlElement> ("Files");

    for (const auto& entry : entries)
    {
        auto* file = new juce::XmlElement ("FILE");
        file->setAttribute ("name", entry.name);
        file->setAttribute ("path", entry.path);
        root->addChildElement (file);
    }

    return root;
}

juce::XmlElement::TextFormat listFileFormat()
{
    juce::XmlElement::TextFormat format;
    format.customEncoding = "UTF-8";
    format.lineWrapLength = 60;
    format.newLineChars = "\r\n";
    return format;
}
} // namespace

juce::String findEntryXmlCannotHold (const std::vector<ListEntry>& entries)
{
    for (size_t k = 0; k < entries.size(); ++k)
    {
        for (const auto* text : { &entries[k].name, &entries[k].path })
        {
            if (const auto c = findCharacterXmlCannotHold (*text); c != 0)
                return "entry " + juce::String ((int) k + 1) + " (" + escapeControlCharacters (entries[k].path)
                       + ") holds the character U+" + juce::String::toHexString ((int) c).toUpperCase().paddedLeft ('0', 4)
                       + ", which a list file (XML) cannot hold: rename the file to list it";
        }
    }

    return {};
}

juce::String listFileText (const std::vector<ListEntry>& entries)
{
    return makeDocument (entries)->toString (listFileFormat());
}

bool saveListFile (const juce::String& path, const std::vector<ListEntry>& entries, juce::String* failure)
{
    if (path.isEmpty() || ! juce::File::isAbsolutePath (path))
        return false;

    // The same bytes as the XML writer's own file writing gives.
    const auto text = listFileText (entries);
    return replaceFileWithBytes (juce::File (path), text.toRawUTF8(), text.getNumBytesAsUTF8(), failure);
}

std::vector<ListEntry> loadList (const juce::String& path)
{
    return readListFile (path).entries;
}

juce::String addListFileEntries (SampleList& list, const juce::String& path)
{
    auto reading = readListFile (path);
    std::vector<std::pair<juce::String, juce::String>> pairs;

    for (auto& entry : reading.entries)
        pairs.emplace_back (entry.name, entry.path);

    list.addListEntries (std::move (pairs));
    return reading.problem;
}
