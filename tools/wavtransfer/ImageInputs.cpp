#include "ImageInputs.h"

#include "common/RegularFile.h"
#include "image/ListFile.h"
#include "samples/ChosenFiles.h"

#include <algorithm>
#include <iostream>

AddedInputs addImageInputs (SampleList& list, const juce::StringArray& inputs)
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
                return { 1 };

            const auto problem = addListFileEntries (list, path);

            if (problem.isNotEmpty())
            {
                std::cerr << "list file " << path << ": " << problem << std::endl;
                return { AddedInputs::badListFile };
            }
        }
        else
        {
            std::cerr << "not a WAV file (.wav) or list file (.ini): " << input << std::endl;
            return { 1 };
        }
    }

    return { addBatch() ? 0 : 1 };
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

juce::File fileFromArgument (const juce::String& argument)
{
    return juce::File::getCurrentWorkingDirectory().getChildFile (argument);
}

CommandArguments parseCommandArguments (const juce::ArgumentList& args, const juce::String& command,
                                        const juce::StringArray& optionsWithValues, const juce::StringArray& knownFlags)
{
    CommandArguments parsed;

    for (int i = args.indexOfOption (command) + 1; i < args.size(); ++i)
    {
        const auto text = args[i].text;

        if (optionsWithValues.contains (text))
        {
            if (i + 1 >= args.size())
            {
                parsed.problem = text + " needs a value";
                break;
            }

            parsed.values.set (text, args[++i].text);
        }
        else if (knownFlags.contains (text))
        {
            parsed.flags.add (text);
        }
        else if (text.startsWith ("-") && text != "-")
        {
            parsed.problem = "unknown option " + text;
            break;
        }
        else
        {
            parsed.positional.add (text);
        }
    }

    return parsed;
}
