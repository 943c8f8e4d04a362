#pragma once

#include <juce_core/juce_core.h>

// A name as it may be shown on a terminal: control characters (C0, DEL and C1) written as
// escapes (\t, \n, \r, \e, or \xHH), as ls and git show such names, so that a file name cannot
// change the terminal's colours or forge lines of output. Other characters stay as they are.
juce::String escapeControlCharacters (const juce::String& text);

// The first character of the text that XML 1.0 cannot hold (a control character other than tab,
// line feed and carriage return, or U+FFFE and U+FFFF), or 0 when it can hold them all.
juce::juce_wchar findCharacterXmlCannotHold (const juce::String& text);
