#include "BuildCommand.h"

#include "ImageInputs.h"

#include "image/PrepareRomFile.h"
#include "image/WaveRomLayout.h"

#include <iostream>

namespace
{
void runBuild (const juce::ArgumentList& args)
{
    const auto parsed = parseCommandArguments (args, "build", { "-o", "--wave-start" }, {});

    if (parsed.problem.isNotEmpty())
        juce::ConsoleApplication::fail ("wavtransfer build: " + parsed.problem, 1);

    if (parsed.positional.isEmpty())
        juce::ConsoleApplication::fail ("wavtransfer build: name one or more WAV or list files", 1);

    CWaveRomBuilder builder;
    const auto output = parsed.values.containsKey ("-o")
                            ? juce::File::getCurrentWorkingDirectory().getChildFile (parsed.values["-o"])
                            : builder.getImageFile();

    if (const auto input = findInputAt (output, parsed.positional); input.isNotEmpty())
        juce::ConsoleApplication::fail ("wavtransfer build: the image would replace the input " + input + "; nothing was written", 1);

    SampleList list;

    if (const auto added = addImageInputs (list, parsed.positional); ! added)
        juce::ConsoleApplication::fail ("wavtransfer build: no image was built", added.exitCode);

    if (list.getNumEntries() == 0)
        juce::ConsoleApplication::fail ("wavtransfer build: no WAV file is listed", 1);
    const auto waveStart = parsed.values.getValue ("--wave-start", WaveRomLayout::defaultWaveStartText);

    if (! prepareRomFile (builder, list, waveStart, output))
        juce::ConsoleApplication::fail ("wavtransfer build: the image is not ready", 1);

    const auto bytes = output.getSize();
    std::cout << output.getFullPathName() << std::endl
              << "entries: " << builder.getEntryTable().size() << " (" << list.getNumEntries() << " samples and the silent one)"
              << std::endl
              << "bytes: " << bytes << " of " << WaveRomLayout::maxImageBytes << " ("
              << juce::String (100.0 * (double) bytes / (double) WaveRomLayout::maxImageBytes, 1) << "% of the module's wave area)"
              << std::endl;
}
} // namespace

juce::ConsoleApplication::Command buildCommand()
{
    return { "build",
             "build [-o FILE] [--wave-start HEX] INPUT...",
             "Builds the wave ROM image from WAV files and list files",
             "Each .wav INPUT is added as a chosen file (named by its last path part, duplicate names skipped,\n"
             "at most 1024 listed), each .ini INPUT is appended as \"Load List\" does, in argument order. The image\n"
             "goes to rwtemp.rom in the working folder unless -o names another file; --wave-start gives the\n"
             "WaveStart text (default 0x502). The image replaces an existing file only once it is complete,\n"
             "and never one of the inputs. Exits with 2 when a list file is missing or malformed, and with 1\n"
             "when the image is not ready for any other reason.",
             runBuild };
}
