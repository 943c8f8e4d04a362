#include "InfoCommand.h"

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
    const auto path = juce::File::getCurrentWorkingDirectory().getChildFile (argument).getFullPathName();
    SampleInfo sample (sampleNameFromPath (path), path);
    const auto code = sample.readWaveFile (path);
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
        std::cout << report.path << ": " << report.code << " " << formatInformationLine (report.format) << std::endl;
}

void runInfo (const juce::ArgumentList& args)
{
    bool asJson = false;
    juce::StringArray files;

    for (int i = args.indexOfOption ("info") + 1; i < args.size(); ++i)
    {
        if (args[i] == "--json")
            asJson = true;
        else
            files.add (args[i].text);
    }

    if (files.isEmpty())
        juce::ConsoleApplication::fail ("wavtransfer info: name one or more WAV files", 1);

    std::vector<FileReport> reports;

    for (const auto& file : files)
        reports.push_back (readFile (file));

    printReports (reports, asJson);

    const auto failed = std::count_if (reports.begin(), reports.end(), [] (const auto& report) { return report.code != 0; });

    if (failed > 0)
        juce::ConsoleApplication::fail ("wavtransfer info: " + juce::String (failed) + " of " + juce::String (files.size())
                                        + " files could not be read", 1);
}
} // namespace

juce::ConsoleApplication::Command infoCommand()
{
    return { "info",
             "info [--json] FILE...",
             "Reads WAV files as the sample list does and prints their result codes and formats",
             "For each file: its full path, the reader's result code (0 read, 1 cannot be opened, 3 more than\n"
             "two channels, 4 not a usable WAV file) and the information line of the sample table. With --json,\n"
             "an array of objects with path, code, sampleRate, bitsPerSample, channels, frameCount, loopStart\n"
             "and loopEnd. Exits with 1 when any file could not be read.",
             runInfo };
}
