#include "HeldOutput.h"

#include "RawMidiOwners.h"

namespace
{
long parseCount (const juce::String& text)
{
    const auto trimmed = text.trim();
    return trimmed.isNotEmpty() && trimmed.containsOnly ("0123456789") && trimmed.length() < 12 ? (long) trimmed.getLargeIntValue()
                                                                                             : -1;
}
} // namespace

HeldOutputInfo parseHeldOutput (const juce::String& procText, int subdevice)
{
    HeldOutputInfo info;
    const auto wanted = "Output " + juce::String (subdevice);
    bool inSection = false;

    for (const auto& line : juce::StringArray::fromLines (procText))
    {
        // Section headers start the line; fields are indented "Name : value".
        if (! line.startsWithChar (' ') && line.isNotEmpty())
        {
            inSection = line.trim() == wanted;
            continue;
        }

        const auto colon = line.indexOfChar (':');

        if (! inSection || colon < 0)
            continue;

        const auto field = line.substring (0, colon).trim();
        const auto value = parseCount (line.substring (colon + 1));

        if (field == "Owner PID")
        {
            info.held = value > 0;
            info.ownerPid = (int) value;
        }
        else if (field == "Buffer size")
        {
            info.bufferSize = value;
        }
        else if (field == "Avail")
        {
            info.room = value;
        }
    }

    return info;
}

juce::String rawMidiProcPath (int card, int device)
{
    return "/proc/asound/card" + juce::String (card) + "/midi" + juce::String (device);
}

HeldOutputInfo readHeldOutput (int card, int device, int subdevice)
{
    return parseHeldOutput (readProcFile (rawMidiProcPath (card, device)), subdevice);
}

juce::String describeHolder (int ownerPid)
{
    if (ownerPid <= 0)
        return "another program";

    const auto name = processNameOf (ownerPid);
    return name.isNotEmpty() ? name + " (PID " + juce::String (ownerPid) + ")"
                             : "PID " + juce::String (ownerPid) + " (ended)";
}

juce::String howToFreeAConnection (const juce::String& holderName, const juce::String& sequencerPort)
{
    if (holderName.startsWithIgnoreCase ("pipewire") || holderName.startsWithIgnoreCase ("wireplumber"))
        return "remove the sound server's link to the module's port (pw-link -l lists the links, pw-link -d removes one)";

    return "remove the connection to " + sequencerPort + " (aconnect -l lists it, aconnect -d SENDER " + sequencerPort
         + " removes it)";
}
