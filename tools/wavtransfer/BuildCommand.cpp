#include "BuildCommand.h"

#include "CommandArguments.h"
#include "CommandMessages.h"
#include "CountedWords.h"
#include "ExistingOutput.h"
#include "ImageInputs.h"
#include "TerminalProgress.h"

#include "common/TerminalSafeText.h"
#include "image/CWaveRomBuilder.h"
#include "image/PrepareRomFile.h"
#include "image/WaveRomLayout.h"

#include <iostream>

namespace
{
struct BuildOptions
{
    std::optional<std::string> output;
    std::string waveStart = WaveRomLayout::defaultWaveStartText;
    std::vector<std::string> inputs;
};

// The WaveStart as the user may write it: a hexadecimal number of one to eight digits, with or
// without 0x. Anything else used to be read as far as it went, and built an image at 0.
std::string checkWaveStart (const std::string& text)
{
    const auto value = fromArgument (text);
    const auto digits = value.startsWithIgnoreCase ("0x") ? value.substring (2) : value;

    if (digits.isEmpty() || digits.length() > 8 || ! digits.containsOnly ("0123456789abcdefABCDEF"))
        return value.quoted().toStdString() + " is not a hexadecimal number of at most 8 digits (such as 0x502)";

    return {};
}

// The summary goes with the results on stdout, unless the image itself goes there.
void printSummary (std::ostream& out, const juce::String& where, const CWaveRomBuilder& builder, const SampleList& list,
                   juce::int64 bytes)
{
    out << escapeControlCharacters (where) << std::endl
        << "entries: " << builder.getEntryTable().size() << " (" << counted (list.getNumEntries(), "sample", "samples") << " and the silent one)"
        << std::endl
        << "bytes: " << bytes << " of " << WaveRomLayout::maxImageBytes << " ("
        << juce::String (100.0 * (double) bytes / (double) WaveRomLayout::maxImageBytes, 1) << "% of the module's wave area)"
        << std::endl;
}

void runBuild (const BuildOptions& options)
{
    const auto inputs = fromInputArguments (options.inputs);

    if (inputs.isEmpty())
        failCommand (ExitCode::refused, "name one or more WAV or list files");

    const bool toStandardOutput = options.output == std::string (kStandardOutputArgument);

    if (toStandardOutput && TerminalStyle::ofStandardOutput().isTerminal)
        failCommand (ExitCode::refused, "the image is not written to a terminal: redirect the output, or name a file with -o");

    CWaveRomBuilder builder;
    const juce::TemporaryFile standardOutputImage (".rom");
    const auto output = toStandardOutput  ? standardOutputImage.getFile()
                        : options.output.has_value() ? namedFileFromArgument ("-o", *options.output)
                                              : builder.getImageFile();

    if (const auto input = findInputAt (output, inputs); input.isNotEmpty())
        failCommand (ExitCode::refused, "the image would replace the input " + input + "; nothing was written");

    if (const auto problem = findReplacedKindProblem ("the image", FileKind::image, output); problem.isNotEmpty())
        failCommand (ExitCode::refused, problem + "; nothing was written");

    SampleList list;

    if (! addImageInputs (list, inputs))
        failCommand (ExitCode::refused, "no image was built");

    if (list.getNumEntries() == 0)
        failCommand (ExitCode::refused, "no WAV file is listed");

    builder.setWorkingList (list.getEntries());

    if (const auto* listed = builder.findSampleStoredAt (output))
        failCommand (ExitCode::refused, "the image would replace the listed WAV file " + listed->getPath() + "; nothing was written");

    if (! prepareRomFile (builder, list, fromArgument (options.waveStart), output))
        failCommand (ExitCode::failed, "the image is not ready");

    if (! toStandardOutput)
    {
        printSummary (std::cout, output.getFullPathName(), builder, list, output.getSize());
        return;
    }

    if (! copyFileToStandardOutput (output))
        failCommand (ExitCode::failed, "the image could not be written to standard output completely");

    printSummary (std::cerr, "wavtransfer build: the image went to standard output", builder, list, output.getSize());
}
} // namespace

Command buildCommand (CLI::App& parser)
{
    auto options = std::make_shared<BuildOptions>();
    auto* command = parser.add_subcommand ("build", "Builds the wave ROM image from WAV files and list files");

    addOutputOption (*command, options->output,
                     "The image file to write (default: rwtemp.rom in the working folder);\n"
                     "- writes it to standard output");

    command->add_option ("--wave-start", options->waveStart, "The WaveStart, in hexadecimal (default 0x502)")
        ->check (CLI::Validator (checkWaveStart, ""))
        ->type_name ("HEX");

    command->add_option ("INPUT", options->inputs, "WAV files (.wav) and list files (.ini), in the order they are listed")
        ->type_name ("FILE");
    command->footer ("Each .wav INPUT is added as a chosen file (named by its last path part, duplicate names skipped,\n"
                     "at most 1024 listed), each .ini INPUT is appended as \"Load List\" does, in argument order. The\n"
                     "image replaces an existing file only once it is complete, and never one of the inputs.\n"
                     "Exit codes: 0 built; 1 the image is not ready (a sample that cannot be built, or the image\n"
                     "could not be written); 2 a usage error or refused input: an input that is neither WAV nor list\n"
                     "file, a list file that is missing or malformed, more than 1024 WAV files, an output that is\n"
                     "one of the inputs or an existing WAV or list file, or a WaveStart that is no hexadecimal number\n"
                     "of at most 8 digits.");

    return { command, &options->inputs, [options] { runBuild (*options); } };
}
