/*
 * Writes a list file that names the samples of the given inputs. runList refuses in stages, before
 * the output is touched: first by the output's path and present content, then by the inputs, then
 * by what the filled list holds. Only then does CWaveRomBuilder save the SampleList to the output,
 * which is a temporary file when the list is meant for standard output.
 */
#include "ListCommand.h"

#include "CommandArguments.h"
#include "CommandMessages.h"
#include "CountedWords.h"
#include "ExistingOutput.h"
#include "ImageInputs.h"

#include "common/TerminalSafeText.h"
#include "image/CWaveRomBuilder.h"

#include <iostream>

namespace
{
// An absent output and "-" differ: without a value the command is refused, with "-" the list goes
// to standard output.
struct ListOptions
{
    std::optional<std::string> output;
    std::vector<std::string> inputs;
};

void runList (const ListOptions& options)
{
    const auto inputs = fromInputArguments (options.inputs);

    if (! options.output.has_value() || inputs.isEmpty())
        failCommand (ExitCode::refused, "name the list file with -o FILE.ini (or -o - for standard output), and one or more inputs");

    const bool toStandardOutput = *options.output == kStandardOutputArgument;
    // saveList needs a path, so a list for standard output is saved here first and copied out at
    // the end. The object deletes its file when it goes out of scope, so it must live until that
    // copy is done.
    const juce::TemporaryFile standardOutputList (".ini");
    const auto output = toStandardOutput ? standardOutputList.getFile() : namedFileFromArgument ("-o", *options.output);

    if (const auto input = findInputAt (output, inputs); input.isNotEmpty())
        failCommand (ExitCode::refused, "the list file would replace the input " + input + "; nothing was written");

    if (const auto problem = findReplacedKindProblem ("the list file", FileKind::listFile, output); problem.isNotEmpty())
        failCommand (ExitCode::refused, problem + "; nothing was written");

    SampleList list;

    if (! addImageInputs (list, inputs))
        failCommand (ExitCode::refused, "no list file was written");

    // A typing mistake in every name would otherwise replace a good list with one of missing files.
    if (! anyInputExists (inputs))
        failCommand (ExitCode::refused, "none of the inputs exists; no list file was written");

    CWaveRomBuilder builder;
    // getEntries hands out pointers to the samples, so the list is declared before the builder and
    // outlives it.
    builder.setWorkingList (list.getEntries());

    // findInputAt compares the names on the command line alone; a sample that came in through an
    // .ini input is found here.
    if (const auto* listed = builder.findSampleStoredAt (output))
        failCommand (ExitCode::refused, "the list file would replace the listed WAV file " + listed->getPath() + "; nothing was written");

    if (const auto problem = builder.findListProblem(); problem.isNotEmpty())
        failCommand (ExitCode::refused, problem + "; nothing was written");

    if (! builder.saveList (output.getFullPathName()))
        failCommand (ExitCode::failed, builder.getListFailure().isNotEmpty() ? builder.getListFailure() + "; no list file was written"
                                                                             : "cannot write " + output.getFullPathName());

    // The summary would mix with the list on standard output, so it is printed only for a named
    // file.
    if (! toStandardOutput)
    {
        std::cout << output.getFullPathName() << ": " << counted (list.getNumEntries(), "entry", "entries") << std::endl;
        return;
    }

    if (! copyFileToStandardOutput (output))
        failCommand (ExitCode::failed, "the list could not be written to standard output completely");
}
} // namespace

Command listCommand (CLI::App& parser)
{
    auto options = std::make_shared<ListOptions>();
    auto* command = parser.add_subcommand ("list", "Writes a list file of WAV files and list files");

    addOutputOption (*command, options->output, "The list file to write; - writes it to standard output");

    command->add_option ("INPUT", options->inputs, "WAV files (.wav) and list files (.ini), in the order they are listed")
        ->type_name ("FILE");
    command->footer ("The inputs are taken as build takes them; the list file names every listed sample and its path.\n"
                     "An existing file is replaced only once the new one is complete, and never when it is one of the\n"
                     "inputs or when none of the inputs exists.\n"
                     "Exit codes: 0 written; 1 the file could not be written; 2 a usage error or refused input (an\n"
                     "input that is neither WAV nor list file, a list file that is missing or malformed, an output\n"
                     "that is one of the inputs, a listed WAV file, an existing WAV file or image, or inputs of\n"
                     "which none exists, or a name a list file cannot hold).");

    return { command, &options->inputs, [options] { runList (*options); } };
}
