/*
 * Feeds a table of port lists to describeUnansweredSearch and compares each whole sentence it
 * returns. Ports that were asked decide the message first; with none asked, it depends on whether
 * any output exists and whether a port name was given.
 */
#include "SearchReport.h"

#include <gtest/gtest.h>

// What a user waiting for the module hears, for each thing a search can see.
namespace
{
// juce::String's plain char constructor expects ASCII, so names beyond it are decoded here
// explicitly.
juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }

struct SearchCase
{
    const char* what;
    // The searched ports are those asked for an answer; empty means no output matched.
    juce::StringArray outputs, searched;
    // Empty when the user gave no --port.
    juce::String portName;
    juce::String says;
};

// Control characters must come out as visible text: byte 0x1b in "Gear\x1b" is expected as a
// backslash and an e.
const SearchCase searchCases[] {
    { "no output port at all", {}, {}, {},
      "no output port at all: is the module, or the MIDI interface it is plugged into, connected?" },
    { "only ports of other names", { "Midi Through Port-0", "Rack 7 MIDI 1" }, {}, {},
      "no port named like the module among: Midi Through Port-0, Rack 7 MIDI 1" },
    { "--port naming none of them", { "Midi Through Port-0", "Rack 7 MIDI 1" }, {}, "Rack 8",
      "no port called \"Rack 8\", nor one whose name contains it, among: Midi Through Port-0, Rack 7 MIDI 1" },
    { "a module's port that does not answer", { "Midi Through Port-0", "Torvesk MIDI 1" }, { "Torvesk MIDI 1" }, {},
      "no module answered on Torvesk MIDI 1: is it switched on, and are its MIDI in and out both connected?" },
    { "--port's two ports, neither answering", { "Rack 7 A", "Rack 7 B" }, { "Rack 7 A", "Rack 7 B" }, "Rack 7",
      "no module answered on Rack 7 A, Rack 7 B: is it switched on, and are its MIDI in and out both connected?" },
    { "names that would act on a terminal", { "Studio\x1b[31mRack", "Line\nFeed" }, {}, "Gear\x1b",
      "no port called \"Gear\\e\", nor one whose name contains it, among: Studio\\e[31mRack, Line\\nFeed" },
    { "names beyond ASCII", { utf8 ("Périphérique MIDI 1"), utf8 ("日本語 MIDI") }, {}, {},
      utf8 ("no port named like the module among: Périphérique MIDI 1, 日本語 MIDI") },
};
} // namespace

TEST (SearchReport, SaysWhatTheSearchSeesAndWhichPortsItAsked)
{
    for (const auto& c : searchCases)
    {
        // Names the failing row, since all rows share one assertion.
        SCOPED_TRACE (c.what);
        EXPECT_EQ (describeUnansweredSearch (c.outputs, c.searched, c.portName), c.says);
    }
}
