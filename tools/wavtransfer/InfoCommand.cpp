#include "InfoCommand.h"

#include "CommandArguments.h"
#include "CommandMessages.h"
#include "WaveConversion.h"

#include "common/TerminalSafeText.h"
#include "samples/SampleInfo.h"
#include "samples/SampleName.h"

#include <iostream>
#include <vector>

namespace
{
struct FileReport
{
    juce::String path;
    int code = 0;
    SampleFormat format;
    int frameCount = 0;          // as the image holds it: the file's frames and 8 silent ones
    juce::String problem;
};

FileReport readFile (const juce::String& argument)
{
    const auto path = fileFromArgument (argument).getFullPathName();
    SampleInfo sample (sampleNameFromPath (path), path);
    // Only the format is shown: the samples are neither decoded nor kept, whatever the size.
    const auto code = sample.readWaveFormat (path);
    return { path, code, sample.getFormat(), sample.getFrameCount(), sample.getReadProblem() };
}

juce::var toJson (const FileReport& report)
{
    auto object = std::make_unique<juce::DynamicObject>();
    object->setProperty ("path", report.path);
    object->setProperty ("code", report.code);
    object->setProperty ("sampleRate", report.format.sampleRate);
    object->setProperty ("bitsPerSample", report.format.bitsPerSample);
    object->setProperty ("channels", report.format.channels);
    object->setProperty ("frameCount", report.frameCount);

    // The file's own frames, beside the image's: only of a file that was read.
    if (report.code == WaveReadResult::read)
        object->setProperty ("fileFrameCount", report.frameCount - SampleInfo::appendedSilentFrames);

    object->setProperty ("loopStart", report.format.loopStart);
    object->setProperty ("loopEnd", report.format.loopEnd);

    // Why a file gave no sound: refused, or read as a silent sample.
    if (report.problem.isNotEmpty())
        object->setProperty ("problem", report.problem);

    return juce::var (object.release());
}

void printReports (const std::vector<FileReport>& reports, bool asJson)
{
    if (asJson)
    {
        juce::Array<juce::var> array;

        for (const auto& report : reports)
            array.add (toJson (report));

        std::cout << juce::JSON::toString (juce::var (array)) << std::endl;
        return;
    }

    for (const auto& report : reports)
        std::cout << escapeControlCharacters (report.path) << ": " << report.code << " " << formatInformationLine (report.format) << std::endl;
}

struct InfoOptions
{
    bool asJson = false;
    std::vector<std::string> files;
};

void runInfo (const InfoOptions& options)
{
    if (options.files.empty())
        failCommand (ExitCode::refused, "name one or more WAV files");

    std::vector<FileReport> reports;

    // An empty name would read the current folder.
    for (const auto& file : options.files)
        if (file.empty())
            failCommand (ExitCode::refused, "\"\" names no file; name one or more WAV files");

    for (const auto& file : options.files)
        reports.push_back (readFile (fromArgument (file)));

    printReports (reports, options.asJson);

    // Why each file gives no sound, on stderr beside the code on stdout: a file that was read
    // but holds no samples is sent as silence, and the code alone does not say so.
    for (const auto& report : reports)
        if (report.problem.isNotEmpty())
            printCommandMessage (report.path + ": "
                                 + (report.code != 0 ? describeRefusalWithRemedy (report.path, report.problem) : report.problem));

    const auto failed = std::count_if (reports.begin(), reports.end(), [] (const auto& report) { return report.code != 0; });

    if (failed > 0)
        failCommand (ExitCode::failed, reports.size() == 1 ? juce::String ("the file could not be read")
                                                           : juce::String (failed) + " of " + juce::String ((int) reports.size())
                                                                 + " files could not be read");
}
} // namespace

Command infoCommand (CLI::App& parser)
{
    auto options = std::make_shared<InfoOptions>();
    auto* command = parser.add_subcommand ("info", "Reads WAV files as the sample list does and prints their result codes and formats");
    command->add_flag ("--json", options->asJson, "Prints a JSON array of objects with path, code, sampleRate, bitsPerSample,\n"
                                                  "channels, frameCount (as the image holds it, with 8 silent frames),\n"
                                                  "fileFrameCount (the file's own, of a file that was read), loopStart and\n"
                                                  "loopEnd, and problem when the file gives no sound");
    command->add_option ("FILE", options->files, "The WAV files")->type_name ("FILE");
    command->footer ("For each file: its full path, the reader's result code (0 read, 1 cannot be opened, 3 more than\n"
                     "two channels, 4 not a usable WAV file) and the information line of the sample table; on stderr,\n"
                     "why a file gives no sound (refused, or read but holding no samples, which is sent as silence).\n"
                     "Exit codes: 0 every file was read; 1 a file could not be read; 2 a usage error.");

    return { command, &options->files, [options] { runInfo (*options); } };
}
