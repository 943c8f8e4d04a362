#include "ListFile.h"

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

juce::String listFileText (const std::vector<ListEntry>& entries)
{
    return makeDocument (entries)->toString (listFileFormat());
}

bool saveListFile (const juce::String& path, const std::vector<ListEntry>& entries)
{
    if (path.isEmpty() || ! juce::File::isAbsolutePath (path))
        return false;

    return makeDocument (entries)->writeTo (juce::File (path), listFileFormat());
}

std::vector<ListEntry> loadList (const juce::String& path)
{
    std::vector<ListEntry> entries;

    if (path.isEmpty() || ! juce::File::isAbsolutePath (path))
        return entries;

    const juce::File file (path);

    if (! file.existsAsFile())
        return entries;

    juce::XmlDocument document (file);
    const auto root = document.getDocumentElement();

    // Tags are compared without regard to letter case (the framework's hasTagName would also do
    // so, but asserts on every mismatch of case in debug builds).
    if (root == nullptr || ! root->getTagName().equalsIgnoreCase ("Files"))
        return entries;

    for (auto* child : root->getChildIterator())
        if (child->getTagName().equalsIgnoreCase ("FILE"))
            entries.push_back ({ child->getStringAttribute ("name"), child->getStringAttribute ("path") });

    return entries;
}

void addListFileEntries (SampleList& list, const juce::String& path)
{
    std::vector<std::pair<juce::String, juce::String>> pairs;

    for (auto& entry : loadList (path))
        pairs.emplace_back (entry.name, entry.path);

    list.addListEntries (std::move (pairs));
}
