#pragma once

#include <juce_core/juce_core.h>

#include <string>

// A name as it may be shown on a terminal: control characters (C0, DEL and C1) written as
// escapes (\t, \n, \r, \e, or \xHH), as ls and git show such names, so that a file name cannot
// change the terminal's colours or forge lines of output. Bytes that are not UTF-8 are written as
// \xHH too. Other characters stay as they are.
juce::String escapeControlCharacters (const juce::String& text);

// The first character of the text that XML 1.0 cannot hold (a control character other than tab,
// line feed and carriage return, or U+FFFE and U+FFFF), or 0 when it can hold them all.
juce::juce_wchar findCharacterXmlCannotHold (const juce::String& text);

// Whether the bytes are valid UTF-8. A file name on Linux may hold any bytes; juce::String cannot
// (it drops what follows some invalid sequences), so a command-line argument is judged before it
// becomes one.
bool isValidUtf8 (const std::string& bytes);

// The bytes with each one that is not part of a valid UTF-8 sequence written as \xHH, so that
// such a name can be shown; valid sequences stay as they are.
juce::String escapeInvalidUtf8 (const std::string& bytes);
