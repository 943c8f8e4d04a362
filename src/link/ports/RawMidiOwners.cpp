/*
 * Finds in a /proc text which process holds one direction of a raw MIDI subdevice, and turns a PID
 * into a name. A file that cannot be opened becomes empty text, which the parser answers with -1
 * and the name lookup with an empty name.
 */
#include "RawMidiOwners.h"

int findRawMidiOwner (const juce::String& procText, bool output, int subdevice)
{
    const auto wanted = juce::String (output ? "Output " : "Input ") + juce::String (subdevice);
    bool inSection = false;

    for (const auto& line : juce::StringArray::fromLines (procText))
    {
        // Section headers start in the first column; their fields are indented.
        if (line.startsWith ("Output ") || line.startsWith ("Input "))
        {
            // The whole line must match, so that "Output 1" is not taken for "Output 10".
            inSection = line.trimEnd() == wanted;
            continue;
        }

        if (! inSection || ! line.trimStart().startsWith ("Owner PID"))
            continue;

        const auto value = line.fromFirstOccurrenceOf (":", false, false).trim();

        // A value that is not all digits is passed over and the search goes on.
        if (value.isNotEmpty() && value.containsOnly ("0123456789"))
            return value.getIntValue();
    }

    return -1;
}

juce::String readProcFile (const juce::String& path)
{
    juce::FileInputStream stream { juce::File (path) };
    return stream.openedOk() ? stream.readEntireStreamAsString() : juce::String();
}

juce::String processNameOf (int pid)
{
    if (pid <= 0)
        return {};

    return readProcFile ("/proc/" + juce::String (pid) + "/comm").trim();
}
