#include "ImageInputs.h"

#include "image/ListFile.h"
#include "samples/ChosenFiles.h"

#include <iostream>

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
        const auto path = juce::File::getCurrentWorkingDirectory().getChildFile (input).getFullPathName();
        const auto extension = juce::File (path).getFileExtension().toLowerCase();

        if (extension == ".wav")
        {
            batch.add (path);
        }
        else if (extension == ".ini")
        {
            if (! addBatch())
                return false;

            addListFileEntries (list, path);
        }
        else
        {
            std::cerr << "not a WAV file (.wav) or list file (.ini): " << input << std::endl;
            return false;
        }
    }

    return addBatch();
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
