/*
 * Explains an unanswered search by the first cause that fits: no outputs at all, none with a
 * fitting name, or ports that were asked and stayed silent.
 */
#include "SearchReport.h"

#include "common/TerminalSafeText.h"

namespace
{
juce::String listOf (const juce::StringArray& names)
{
    juce::StringArray shown;

    for (const auto& name : names)
        shown.add (escapeControlCharacters (name));

    return shown.joinIntoString (", ");
}
} // namespace

juce::String describeUnansweredSearch (const juce::StringArray& outputs, const juce::StringArray& searched,
                                       const juce::String& portName)
{
    // This has to come first: without outputs nothing was searched either, and the next two
    // messages would end in an empty list.
    if (outputs.isEmpty())
        return "no output port at all: is the module, or the MIDI interface it is plugged into, connected?";

    if (searched.isEmpty() && portName.isEmpty())
        return "no port named like the module among: " + listOf (outputs);

    if (searched.isEmpty())
        return "no port called " + escapeControlCharacters (portName).quoted() + ", nor one whose name contains it, among: "
               + listOf (outputs);

    return "no module answered on " + listOf (searched) + ": is it switched on, and are its MIDI in and out both connected?";
}
