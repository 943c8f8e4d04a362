/*
 * Runs a table of port names through findModuleNameWord and isModulePortName and checks that the
 * two agree: a name is a module's exactly when a word is found in it.
 */
#include "link/ModulePortName.h"

#include <gtest/gtest.h>

TEST (ModulePortName, MatchesTheWordsCaseSensitivelyInTheirOrder)
{
    struct Case
    {
        const char* portName;
        const char* word;
    };

    // An empty word stands for no match. MyTorveskBox shows that a word also counts in the middle
    // of a longer one.
    const Case cases[] = {
        { "Torvesk Virtual Module", "Torvesk" },
        { "Dovri 90 Virtual", "Dovri" },
        { "USB QOR-8 MIDI 1", "QOR" },
        { "MyTorveskBox", "Torvesk" },
        // Torvesk is tried first, then Dovri, then QOR.
        { "QOR Dovri Torvesk", "Torvesk" },
        { "QOR Dovri", "Dovri" },
        { "torvesk", "" },
        { "DOVRI", "" },
        { "qor", "" },
        { "Other Synth", "" },
        { "", "" },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (findModuleNameWord (c.portName), juce::String (c.word)) << c.portName;
        EXPECT_EQ (isModulePortName (c.portName), juce::String (c.word).isNotEmpty()) << c.portName;
    }
}
