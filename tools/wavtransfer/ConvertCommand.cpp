/*
 * Declares the convert subcommand and carries it out, writing one-channel PCM copies of WAV files
 * into an existing folder. The parser fills a shared ConvertOptions and refuses wrong --bits and
 * --channels values through the two check functions. The run then checks the file names, next the
 * folder, and only then takes the files one by one. A mistake in the arguments ends the whole
 * command before any copy is written, while a file that cannot be copied is reported and the
 * others still get their turn.
 */
#include "ConvertCommand.h"

#include "CommandArguments.h"
#include "CommandMessages.h"
#include "ExistingOutput.h"
#include "WaveConversion.h"

#include "common/TerminalSafeText.h"
#include "common/UserMessage.h"
#include "samples/SampleInfo.h"

#include <iostream>

namespace
{
struct ConvertOptions
{
    // Empty until -o is given, so a missing option can be told from one given with an empty value.
    std::optional<std::string> folder;
    // Kept as text so that the check compares it exactly: "24.0" or "016" is refused instead of
    // being read as a number.
    std::string bits = "24";
    std::string channels = "first";
    std::vector<std::string> files;
};

// A CLI11 validator answers with an empty string to accept the value; other text becomes the error
// shown to the user.
std::string checkBits (const std::string& text)
{
    if (text == "16" || text == "24")
        return {};

    return fromArgument (text).quoted().toStdString() + " is not a size of the copy's samples: 16 or 24";
}

std::string checkChannels (const std::string& text)
{
    if (text == "first" || text == "mix")
        return {};

    return fromArgument (text).quoted().toStdString() + " names no channels to copy: first or mix";
}

juce::File outputFolderOf (const ConvertOptions& options)
{
    if (! options.folder.has_value())
        failCommand (ExitCode::refused, "name the folder the copies go to with -o FOLDER");

    const auto folder = namedFileFromArgument ("-o", *options.folder);

    // Asked before the directory test, which a plain file would fail too, with the misleading
    // message that the folder does not exist.
    if (folder.existsAsFile())
        failCommand (ExitCode::refused, folder.getFullPathName() + " is a file, not a folder; nothing was written");

    if (! folder.isDirectory())
        failCommand (ExitCode::refused, "the folder " + folder.getFullPathName() + " does not exist; nothing was written");

    return folder;
}

// Names are checked before any file is copied: a mistake in one would otherwise end the command
// halfway through.
void checkNames (const std::vector<std::string>& files)
{
    if (files.empty())
        failCommand (ExitCode::refused, "name one or more WAV files");

    for (const auto& file : files)
    {
        if (file.empty())
            failCommand (ExitCode::refused, "\"\" names no file; name one or more WAV files");

        // JUCE's text would not keep such a name whole, and the copy is named like the file.
        if (! isValidUtf8 (file))
            failCommand (ExitCode::refused, escapeInvalidUtf8 (file) + ": the name is not valid UTF-8, which the copy's name"
                                                                       " cannot be made of: rename the file; nothing was written");
    }
}

// Why the copy of the source may not be written at the target: convert never replaces a file,
// not even a copy it made before.
juce::String findExistingTarget (const juce::File& target)
{
    // exists() follows links, so a link whose destination is missing counts as absent; the second
    // test still treats its name as taken.
    if (! target.exists() && ! target.isSymbolicLink())
        return {};

    const auto kind = kindOfExistingFile (target);
    return "was not copied: " + target.getFullPathName() + " exists"
           + (kind == FileKind::none || kind == FileKind::other ? juce::String() : " (" + describeFileKind (kind) + ")")
           + ", and convert never replaces a file";
}

// One file: its line on stdout when it was copied or needs no copy, on stderr when it was not
// copied. True unless it was not copied.
bool convertOne (const juce::String& argument, const juce::File& folder, const ConversionSettings& settings)
{
    const auto source = fileFromArgument (argument);
    const auto path = source.getFullPathName();

    {
        // The block ends the probe's objects before the conversion starts. The empty handler drops
        // the messages raised while probing, because a refusal here only means that the file goes
        // on to the conversion checks.
        SampleInfo sample (source.getFileName(), path);
        const ScopedUserMessageHandler quiet ([] (const UserMessage&) {});

        if (sample.readWaveFormat (path) == WaveReadResult::read)
        {
            std::cout << escapeControlCharacters (path) << ": needs no copy, the sample list reads it as it is" << std::endl;
            return true;
        }
    }

    // What is wrong with the file itself comes first: a missing file is missing, whatever the
    // folder holds.
    if (const auto problem = findConversionProblem (source, settings); problem.isNotEmpty())
    {
        printCommandMessage (path + ": " + problem);
        return false;
    }

    // The copy keeps only the file's own name, so a/kick.wav and b/kick.wav aim at the same
    // target: once the first is copied, the second is refused below. A source that already lies in
    // the output folder is its own target and is refused the same way.
    const auto target = folder.getChildFile (source.getFileName());

    if (const auto problem = findExistingTarget (target); problem.isNotEmpty())
    {
        printCommandMessage (path + ": " + problem);
        return false;
    }

    const auto result = convertWaveFile (source, target, settings);

    if (! result.written)
    {
        printCommandMessage (path + ": " + result.problem);
        return false;
    }

    // Paths printed to stdout are escaped here, while those in the messages above are escaped by
    // printCommandMessage.
    std::cout << escapeControlCharacters (path) << " -> " << escapeControlCharacters (target.getFullPathName()) << ": "
              << result.description << std::endl;
    return true;
}

void runConvert (const ConvertOptions& options)
{
    checkNames (options.files);
    const auto folder = outputFolderOf (options);

    ConversionSettings settings;
    // The validator let through only "16" or "24", and the default is one of them, so stoi always
    // gets a number.
    settings.bitsPerSample = std::stoi (options.bits);
    settings.channels = options.channels == "mix" ? CopiedChannels::mix : CopiedChannels::first;

    int notCopied = 0;

    // A failed file is counted and the loop goes on. With three files of which the second is
    // refused, the other two are still tried and the command ends with "1 of 3 files were not
    // copied".
    for (const auto& file : options.files)
        if (! convertOne (fromArgument (file), folder, settings))
            ++notCopied;

    // failCommand throws, so it has to wait until every file has had its turn.
    if (notCopied > 0)
        failCommand (ExitCode::failed, juce::String (notCopied) + " of " + juce::String ((int) options.files.size())
                                           + " files were not copied");
}
} // namespace

Command convertCommand (CLI::App& parser)
{
    // The parser writes into these fields after this function has returned, so they live on the
    // heap; the lambdas that capture the pointer keep them alive.
    auto options = std::make_shared<ConvertOptions>();
    auto* command = parser.add_subcommand ("convert", "Writes copies that the sample list reads of WAV files it refuses");

    // The value goes through a function because the field is optional: it is set only when the
    // option appears on the command line.
    command->add_option_function<std::string> ("-o,--output", [options] (const std::string& value) { options->folder = value; },
                                               "The folder the copies go to, under the files' own names")
        ->type_name ("FOLDER");

    command->add_option ("--bits", options->bits, "The copy's samples: 16 or 24 bits (default 24, which keeps 24-bit\n"
                                                  "sources whole; the image packs 16 bits of either)")
        ->check (CLI::Validator (checkBits, ""))
        ->type_name ("16|24");

    command->add_option ("--channels", options->channels, "first copies the first channel, the one the image packs of every\n"
                                                          "file (the default); mix copies the mean of all channels")
        ->check (CLI::Validator (checkChannels, ""))
        ->type_name ("first|mix");

    command->add_option ("FILE", options->files, "The WAV files")->type_name ("FILE");
    command->footer ("Each FILE that the sample list refuses but JUCE's WAV reader decodes (extensible PCM of 16, 24 or\n"
                     "32 bits, 32-bit float, more than two channels) is copied as one channel of integer PCM at its own\n"
                     "sample rate, which the sample list reads. u-law and A-law files are refused: JUCE's reader does\n"
                     "not decode them. A file the sample list reads as it is needs no copy and gets none. One line per\n"
                     "file: on stdout the copy written (or that none is needed), on stderr why a file was not copied.\n"
                     "A copy never replaces a file: one already in the folder under that name is kept, and the file\n"
                     "is not copied.\n"
                     "Exit codes: 0 every file was copied or needs no copy; 1 a file was not copied (not decoded, its\n"
                     "name taken in the folder, or the copy could not be written); 2 a usage error (no file, no\n"
                     "folder, a folder that does not exist, or a --bits or --channels that is not one of the choices).");

    // The pointer to the files is a plain one into the shared options, and stays valid because the
    // run lambda beside it holds a share of them.
    return { command, &options->files, [options] { runConvert (*options); } };
}
