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

    SampleList list;

    if (! addImageInputs (list, parsed.positional))
        juce::ConsoleApplication::fail ("wavtransfer list: no list file was written", 1);

    const auto output = juce::File::getCurrentWorkingDirectory().getChildFile (parsed.values["-o"]);
    CWaveRomBuilder builder;
    builder.setWorkingList (list.getEntries());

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
             "The inputs are taken as build takes them; the list file names every listed sample and its path.",
             runList };
}
