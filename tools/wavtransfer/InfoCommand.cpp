#include "InfoCommand.h"

#include "CommandArguments.h"
#include "CommandMessages.h"

#include "common/TerminalSafeText.h"
#include "common/RegularFile.h"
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
    int frameCount = 0;
};

FileReport readFile (const juce::String& argument)
{
    const auto path = fileFromArgument (argument).getFullPathName();
    SampleInfo sample (sampleNameFromPath (path), path);
    // Only the format is shown: the samples are neither decoded nor kept, whatever the size.
    const auto code = sample.readWaveFormat (path);
    return { path, code, sample.getFormat(), sample.getFrameCount() };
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
    object->setProperty ("loopStart", report.format.loopStart);
    object->setProperty ("loopEnd", report.format.loopEnd);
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

// Why the reader gave this code, in words: the code alone says little to a user who named a
// folder, a FIFO or an empty file.
juce::String describeFailure (const FileReport& report)
{
    const juce::File file (report.path);

    if (report.code == WaveReadResult::cannotOpen)
    {
        if (! file.exists())
            return "does not exist";

        if (file.isDirectory())
            return "is a folder";

        if (! RegularFile::exists (file))
            return "is not a regular file but a FIFO, a device or the like, which is never read";

        return "cannot be opened for reading";
    }

    if (report.code == WaveReadResult::tooManyChannels)
        return "has more than two channels";

    if (file.getSize() == 0)
        return "is empty";

    char start[4] {};

    if (const auto in = RegularFile::openForReading (file); in != nullptr && in->read (start, 4) == 4)
    {
        const juce::String id (start, 4);

        if (id == "RIFX" || id == "RF64")
            return "is a " + id + " file, which the reader does not take (only RIFF WAVE)";
    }

    return "is not a usable WAV file: no RIFF WAVE structure with a format chunk, samples that are not integer PCM of "
           "8 to 32 bits, no channels, or a sample rate whose pitch the module cannot play";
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

    for (const auto& report : reports)
        if (report.code != WaveReadResult::read)
            printCommandMessage (report.path + ": " + describeFailure (report));

    const auto failed = std::count_if (reports.begin(), reports.end(), [] (const auto& report) { return report.code != 0; });

    if (failed > 0)
        failCommand (ExitCode::failed, juce::String (failed) + " of " + juce::String ((int) reports.size()) + " files could not be read");
}
} // namespace

Command infoCommand (CLI::App& parser)
{
    auto options = std::make_shared<InfoOptions>();
    auto* command = parser.add_subcommand ("info", "Reads WAV files as the sample list does and prints their result codes and formats");
    command->add_flag ("--json", options->asJson, "Prints a JSON array of objects with path, code, sampleRate, bitsPerSample,\n"
                                                  "channels, frameCount, loopStart and loopEnd");
    command->add_option ("FILE", options->files, "The WAV files")->type_name ("FILE");
    command->footer ("For each file: its full path, the reader's result code (0 read, 1 cannot be opened, 3 more than\n"
                     "two channels, 4 not a usable WAV file) and the information line of the sample table.\n"
                     "Exit codes: 0 every file was read; 1 a file could not be read; 2 a usage error.");

    return { command, &options->files, [options] { runInfo (*options); } };
}
