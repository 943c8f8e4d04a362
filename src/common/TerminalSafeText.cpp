#include "TerminalSafeText.h"

namespace
{
bool isControlCharacter (juce::juce_wchar c) noexcept
{
    return c < 0x20 || c == 0x7F || (c >= 0x80 && c <= 0x9F);
}
} // namespace

juce::String escapeControlCharacters (const juce::String& text)
{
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
