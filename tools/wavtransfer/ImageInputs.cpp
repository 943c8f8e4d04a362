#include "ImageInputs.h"

#include "CommandArguments.h"
#include "CommandMessages.h"
#include "WaveConversion.h"

#include "common/RegularFile.h"
#include "image/ListFile.h"
#include "samples/ChosenFiles.h"

#include <algorithm>

namespace
{
// A listed file that the reader refused but convert can copy is named once more with the
// command that makes a copy the reader takes: "Please delete this file" is not the only way on.
void printConversionRemedies (const SampleList& list)
{
    for (const auto* sample : list.getEntries())
    {
        if (sample->isFormatSet() || sample->getReadProblem().isEmpty())
            continue;

        const auto file = fileFromArgument (sample->getPath());
        const auto explained = describeRefusalWithRemedy (file, sample->getReadProblem());

        if (explained != sample->getReadProblem())
            printCommandMessage (sample->getPath() + ": " + explained);
    }
}
} // namespace

bool addImageInputs (SampleList& list, const juce::StringArray& inputs)
{
    juce::StringArray batch;

    auto addBatch = [&]
    {
        const bool added = batch.isEmpty() || addChosenFiles (list, batch);
        batch.clear();
        return added;
    };

    for (const auto& input : inputs)
    {
        const auto path = fileFromArgument (input).getFullPathName();
        const auto extension = juce::File (path).getFileExtension().toLowerCase();

        if (extension == ".wav")
        {
            batch.add (path);
        }
        else if (extension == ".ini")
        {
            if (! addBatch())
                return false;

            const auto problem = addListFileEntries (list, path);

            if (problem.isNotEmpty())
            {
                printCommandMessage ("list file " + path + ": " + problem);
                return false;
            }
        }
        else
        {
            printCommandMessage ("not a WAV file (.wav) or list file (.ini): " + input.quoted());
            return false;
        }
    }

    if (! addBatch())
        return false;

    printConversionRemedies (list);
    return true;
}

juce::String findInputAt (const juce::File& output, const juce::StringArray& inputs)
{
    for (const auto& input : inputs)
        if (RegularFile::isSameFile (output, fileFromArgument (input)))
            return input;

    return {};
}

bool anyInputExists (const juce::StringArray& inputs)
{
    return std::any_of (inputs.begin(), inputs.end(), [] (const auto& input) { return RegularFile::exists (fileFromArgument (input)); });
}
