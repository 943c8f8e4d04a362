#include "TerminalSafeText.h"

namespace
{
bool isControlCharacter (juce::juce_wchar c) noexcept
{
    return c < 0x20 || c == 0x7F || (c >= 0x80 && c <= 0x9F);
}

// The length of the valid UTF-8 sequence at `bytes` (1 to 4), or 0 when its first byte starts
// none: a stray continuation byte, a lead byte without its continuations, an overlong form, a
// surrogate or a code point beyond U+10FFFF.
std::size_t validSequenceLength (const std::uint8_t* bytes, std::size_t available) noexcept
{
    const auto lead = bytes[0];

    if (lead < 0x80)
        return 1;

    std::size_t length = 0;
    std::uint8_t low = 0x80, high = 0xBF;

    if (lead >= 0xC2 && lead <= 0xDF)      { length = 2; }
    else if (lead == 0xE0)                 { length = 3; low = 0xA0; }
    else if (lead == 0xED)                 { length = 3; high = 0x9F; }
    else if (lead >= 0xE1 && lead <= 0xEF) { length = 3; }
    else if (lead == 0xF0)                 { length = 4; low = 0x90; }
    else if (lead >= 0xF1 && lead <= 0xF3) { length = 4; }
    else if (lead == 0xF4)                 { length = 4; high = 0x8F; }
    else                                   { return 0; }

    if (available < length || bytes[1] < low || bytes[1] > high)
        return 0;

    for (std::size_t i = 2; i < length; ++i)
        if (bytes[i] < 0x80 || bytes[i] > 0xBF)
            return 0;

    return length;
}
} // namespace

juce::String escapeControlCharacters (const juce::String& name)
{
    // A name that came byte for byte from the command line may hold bytes that are not UTF-8;
    // decoded as they stand they would show as other characters.
    const auto text = escapeInvalidUtf8 (name.toStdString());
    juce::String shown;
    shown.preallocateBytes (text.getNumBytesAsUTF8());

    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();

        if (! isControlCharacter (c))
        {
            shown += juce::String::charToString (c);
            continue;
        }

        switch (c)
        {
            case '\t': shown += "\\t"; break;
            case '\n': shown += "\\n"; break;
            case '\r': shown += "\\r"; break;
            case 0x1B: shown += "\\e"; break;
            default:   shown += "\\x" + juce::String::toHexString ((int) c).paddedLeft ('0', 2); break;
        }
    }

    return shown;
}

juce::juce_wchar findCharacterXmlCannotHold (const juce::String& text)
{
    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();

        if ((c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0xFFFE || c == 0xFFFF)
            return c;
    }

    return 0;
}

bool isValidUtf8 (const std::string& text)
{
    const auto* bytes = reinterpret_cast<const std::uint8_t*> (text.data());
    const auto size = text.size();

    for (std::size_t i = 0; i < size;)
    {
        const auto length = validSequenceLength (bytes + i, size - i);

        if (length == 0)
            return false;

        i += length;
    }

    return true;
}

juce::String escapeInvalidUtf8 (const std::string& text)
{
    const auto* bytes = reinterpret_cast<const std::uint8_t*> (text.data());
    const auto size = text.size();
    std::string shown;

    for (std::size_t i = 0; i < size;)
    {
        if (const auto length = validSequenceLength (bytes + i, size - i); length > 0)
        {
            shown.append (reinterpret_cast<const char*> (bytes + i), length);
            i += length;
            continue;
        }

        static const char* const digits = "0123456789abcdef";
        shown += "\\x";
        shown += digits[bytes[i] >> 4];
        shown += digits[bytes[i] & 0x0F];
        ++i;
    }

    return juce::String::fromUTF8 (shown.data(), (int) shown.size());
}
