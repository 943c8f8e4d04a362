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

// The ports a search looks at, by the name the user chose (empty: the module's words).
TEST (ModulePortName, SearchedPortsAreTheExactlyNamedOnesWhereThereAreAny)
{
    struct Case
    {
        const char* chosen;
        std::vector<const char*> ports;
        std::vector<bool> searched;
    };

    const Case cases[] = {
        { "", { "Synth", "Torvesk", "Torvesk 2", "QOR" }, { false, true, true, true } },
        { "Torvesk", { "Torvesk 2", "Torvesk", "Torvesk B" }, { false, true, false } },
        { "Torvesk", { "Torvesk 2", "Torvesk B" }, { true, true } },
        { "Torvesk 2", { "Torvesk", "Torvesk 2" }, { false, true } },
        // Case matters, also for the exact name.
        { "torvesk", { "Torvesk", "my torvesk box" }, { false, true } },
        // Two ports called exactly so are both searched: the search then tells them apart.
        { "Rack", { "Rack", "Rack", "Rack 2" }, { true, true, false } },
        { "Müller 日本語", { "Müller 日本語", "Müller 日本語 II" }, { true, false } },
        { "-p", { "-p", "--port" }, { true, false } },
        { "Nothing", { "Torvesk" }, { false } },
        { "Torvesk", {}, {} },
    };

    for (const auto& c : cases)
    {
        juce::StringArray ports;

        for (const auto* port : c.ports)
            ports.add (juce::CharPointer_UTF8 (port));

        EXPECT_EQ (findSearchedPorts (ports, juce::CharPointer_UTF8 (c.chosen)), c.searched)
            << c.chosen << " among " << ports.joinIntoString (", ");
    }
}
