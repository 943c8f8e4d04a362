/*
 * Turns the bytes of a list file into name and path pairs, or into a problem text without pairs.
 * readListFile checks the path and reads the file whole, then hands the bytes to parseListFile,
 * which tests size, encoding and markup declarations on the raw bytes before it parses them,
 * measures the depth and lets entriesOf collect the pairs. The order matters: the declaration scan
 * and the parser see only bytes that passed the UTF-8 test. The first problem ends the work
 * through refused, so a partly read list never gets out.
 */
#include "ListFileReader.h"

#include "common/RegularFile.h"

#include <pugixml.hpp>

#include <cstring>

namespace
{
// Strict UTF-8: no overlong forms, no surrogates, nothing beyond U+10FFFF, and no zero byte,
// which no text file holds and which would cut a name short.
bool isUtf8Text (const std::uint8_t* bytes, size_t numBytes)
{
    size_t i = 0;

    while (i < numBytes)
    {
        const auto lead = bytes[i];

        if (lead == 0)
            return false;

        if (lead < 0x80)
        {
            ++i;
            continue;
        }

        int followers = 0;
        std::uint32_t codePoint = 0;
        std::uint32_t smallest = 0;

        if ((lead & 0xE0) == 0xC0)      { followers = 1; codePoint = lead & 0x1Fu; smallest = 0x80; }
        else if ((lead & 0xF0) == 0xE0) { followers = 2; codePoint = lead & 0x0Fu; smallest = 0x800; }
        else if ((lead & 0xF8) == 0xF0) { followers = 3; codePoint = lead & 0x07u; smallest = 0x10000; }
        else                            return false;

        // The bytes left include the lead byte, so a sequence needs one more than its followers:
        // E2 82 at the very end leaves 2 with 2 followers wanted, and is refused before the loop
        // reads past the buffer.
        if (numBytes - i <= (size_t) followers)
            return false;

        for (int k = 1; k <= followers; ++k)
        {
            const auto next = bytes[i + (size_t) k];

            if ((next & 0xC0) != 0x80)
                return false;

            // Each follower adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
            codePoint = (codePoint << 6) | (next & 0x3Fu);
        }

        // The smallest value for the length catches overlong forms: C0 AF decodes to 0x2F, below
        // 0x80.
        if (codePoint < smallest || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF))
            return false;

        i += (size_t) followers + 1;
    }

    return true;
}

// "<!" opens a comment, a CDATA section or a markup declaration; only the first two may stay.
bool holdsMarkupDeclaration (const char* text, size_t numBytes)
{
    // Stepping past each "<" may leave zero bytes to search, for which memchr finds nothing and
    // the loop ends. The scan knows no context, so a "<!" inside a comment counts as well.
    for (const char* at = text; (at = static_cast<const char*> (std::memchr (at, '<', numBytes - (size_t) (at - text)))) != nullptr; ++at)
    {
        const auto left = numBytes - (size_t) (at - text);

        if (left >= 2 && at[1] == '!'
            && ! (left >= 4 && std::memcmp (at, "<!--", 4) == 0)
            && ! (left >= 9 && std::memcmp (at, "<![CDATA[", 9) == 0))
            return true;
    }

    return false;
}

// Walks the whole tree without recursion; stops at the first element too deep.
struct DepthCheck final : public pugi::xml_tree_walker
{
    bool for_each (pugi::xml_node& node) override
    {
        // The root element has depth 0, so eight levels are depths 0 to 7 and the ninth is
        // refused.
        if (node.type() == pugi::node_element && depth() >= ListFileLimits::maxDepth)
        {
            tooDeep = true;
            return false;
        }

        return true;
    }

    bool tooDeep = false;
};

juce::String text (const char* utf8)
{
    return juce::String::fromUTF8 (utf8);
}

// Character references may name what is not text (&#xD800;); such a value refuses the file.
bool holdsOnlyText (const char* value)
{
    // The check before parsing sees a reference only as ASCII characters, so the expanded value is
    // tested again: &#xD800; becomes ED A0 80, which decodes to a surrogate.
    return isUtf8Text (reinterpret_cast<const std::uint8_t*> (value), std::strlen (value));
}

ListFileReading refused (const juce::String& problem)
{
    return { {}, problem };
}

ListFileReading entriesOf (const pugi::xml_document& document)
{
    pugi::xml_node root;

    for (auto node : document.children())
    {
        if (node.type() != pugi::node_element)
            continue;

        // pugixml accepts several top-level elements, so the single root has to be enforced here.
        if (root)
            return refused ("is not a list file: more than one root element");

        root = node;
    }

    if (! root)
        return refused ("is not a list file: no root element");

    // Tags are compared without regard to letter case, attribute names exactly.
    if (! text (root.name()).equalsIgnoreCase ("Files"))
        return refused ("is not a list file: its root is <" + text (root.name()) + ">, not <Files>");

    ListFileReading reading;

    for (auto child : root.children())
    {
        if (child.type() != pugi::node_element || ! text (child.name()).equalsIgnoreCase ("FILE"))
            continue;

        // A missing attribute yields an empty handle whose value is "", never null. The pointers
        // belong to the document; text copies what they point at.
        const auto* name = child.attribute ("name").value();
        const auto* path = child.attribute ("path").value();

        // One bad value drops the pairs gathered so far as well.
        if (! holdsOnlyText (name) || ! holdsOnlyText (path))
            return refused ("is not a list file: a character reference names no character");

        reading.entries.push_back ({ text (name), text (path) });
    }

    return reading;
}
} // namespace

ListFileReading parseListFile (const void* data, size_t numBytes)
{
    if ((juce::int64) numBytes > ListFileLimits::maxBytes)
        return refused ("is larger than 16 MB, which no list file is");

    // An empty file comes without a buffer; the checks below still want one to point at.
    static constexpr std::uint8_t noBytes[1] = {};
    auto* bytes = data != nullptr ? static_cast<const std::uint8_t*> (data) : noBytes;

    // A byte-order mark is allowed in front of UTF-8 text.
    if (numBytes >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF)
    {
        // Pointer and count move together; the byte offset in a parse problem therefore counts
        // from after the mark.
        bytes += 3;
        numBytes -= 3;
    }

    if (! isUtf8Text (bytes, numBytes))
        return refused ("is not UTF-8 text");

    if (holdsMarkupDeclaration (reinterpret_cast<const char*> (bytes), numBytes))
        return refused ("holds a document type or entity declaration, which list files never do");

    pugi::xml_document document;
    // Naming the encoding keeps pugixml from guessing another one than the checks above assumed.
    // It parses a copy of its own, so the caller's bytes stay unchanged.
    const auto parsed = document.load_buffer (bytes, numBytes, pugi::parse_default, pugi::encoding_utf8);

    if (! parsed)
        return refused ("is not well-formed XML: " + text (parsed.description()) + " at byte "
                        + juce::String ((juce::int64) parsed.offset));

    DepthCheck depth;
    document.traverse (depth);

    if (depth.tooDeep)
        return refused ("nests elements deeper than " + juce::String (ListFileLimits::maxDepth) + " levels");

    return entriesOf (document);
}

ListFileReading readListFile (const juce::String& path)
{
    if (path.isEmpty())
        return refused ("no list file was named");

    // juce::File expects an absolute path, so this test comes before one is made.
    if (! juce::File::isAbsolutePath (path))
        return refused ("cannot be opened: it is not a full path");

    const juce::File file (path);

    if (! RegularFile::exists (file))
        return refused (file.exists() ? "cannot be opened: it is not a regular file" : "cannot be opened: it does not exist");

    juce::MemoryBlock bytes;

    if (! RegularFile::readWhole (file, ListFileLimits::maxBytes, bytes))
        return refused (file.getSize() > ListFileLimits::maxBytes ? "is larger than 16 MB, which no list file is" : "cannot be read");

    return parseListFile (bytes.getData(), bytes.getSize());
}
