#include "ListCommand.h"

#include "ImageInputs.h"

#include "image/CWaveRomBuilder.h"

#include <iostream>

namespace
{
void runList (const juce::ArgumentList& args)
{
    const auto parsed = parseCommandArguments (args, "list", { "-o" }, {});

    if (parsed.problem.isNotEmpty() || ! parsed.values.containsKey ("-o") || parsed.positional.isEmpty())
        juce::ConsoleApplication::fail ("wavtransfer list: usage: list -o FILE.ini INPUT...", 1);

    const auto output = juce::File::getCurrentWorkingDirectory().getChildFile (parsed.values["-o"]);

    if (const auto input = findInputAt (output, parsed.positional); input.isNotEmpty())
        juce::ConsoleApplication::fail ("wavtransfer list: the list file would replace the input " + input + "; nothing was written", 1);

    SampleList list;

    if (const auto added = addImageInputs (list, parsed.positional); ! added)
        juce::ConsoleApplication::fail ("wavtransfer list: no list file was written", added.exitCode);

    // A typing mistake in every name would otherwise replace a good list with one of missing files.
    if (! anyInputExists (parsed.positional))
        juce::ConsoleApplication::fail ("wavtransfer list: none of the inputs exists; no list file was written", 1);

    CWaveRomBuilder builder;
    builder.setWorkingList (list.getEntries());

    if (const auto* listed = builder.findSampleStoredAt (output))
        juce::ConsoleApplication::fail ("wavtransfer list: the list file would replace the listed WAV file " + listed->getPath()
                                        + "; nothing was written", 1);

    if (! builder.saveList (output.getFullPathName()))
        juce::ConsoleApplication::fail ("wavtransfer list: cannot write " + output.getFullPathName(), 1);

    std::cout << output.getFullPathName() << ": " << list.getNumEntries() << " entries" << std::endl;
}
} // namespace

juce::ConsoleApplication::Command listCommand()
{
    return { "list",
             "list -o FILE.ini INPUT...",
             "Writes a list file of WAV files and list files",
             "The inputs are taken as build takes them; the list file names every listed sample and its path.\n"
             "An existing file is replaced only once the new one is complete, and never when it is one of the\n"
             "inputs or when none of the inputs exists. Exits with 2 when a list file is missing or malformed.",
             runList };
}
