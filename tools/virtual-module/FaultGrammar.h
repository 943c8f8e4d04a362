#pragma once

#include "VirtualModuleSettings.h"

#include <optional>

// The written form of the software module's faults, WHEN:WHAT (for instance chunk:3:code=1), the
// one grammar of the tests, of wavtransfer program --virtual --fault and of wavtransfer module
// --fault.

// The longest the module may be made to wait, in milliseconds: in a late=MS fault, and before each
// answer (--reply-delay).
inline constexpr int kLongestLateMs = 600000;

// The grammar, as the command line's help and its refusals print it.
inline constexpr const char* kFaultSpecGrammar =
    "A fault is WHEN:WHAT; give --fault once per fault. Each fault strikes once, at the first message it names.\n"
    "  WHEN  identify      the answer to Identify\n"
    "        loader        the loader's chunk\n"
    "        flashcheck    the flash check\n"
    "        erase:N       the N-th sector erase of the image write, from 1\n"
    "        chunk:N       the N-th chunk of the image write, from 1\n"
    "  WHAT  code=K        answer code K (0-127) instead of 0, and leave the message undone;\n"
    "                      for identify, answer with port number K\n"
    "        silent        leave the message undone and never answer it\n"
    "        busy          answer 2 (busy), then the normal answer 100 ms later\n"
    "        busy-silent   answer 2, then nothing\n"
    "        late=MS       the normal answer after MS milliseconds (0-600000)\n"
    "        twice         the normal answer, sent two times\n"
    "  For example: chunk:3:code=1, erase:2:silent, flashcheck:busy, identify:twice";

struct ParsedFault
{
    std::optional<ModuleFault> fault;
    juce::String problem;   // why the text is no fault, when it is not
};

ParsedFault parseFaultSpec (const juce::String& faultText);

// Parses every text and adds its fault to the settings. Returns the first problem, naming the
// text, and then adds nothing; returns an empty string when every text was a fault.
juce::String applyFaultSpecs (const juce::StringArray& faultTexts, VirtualModuleSettings& settings);

