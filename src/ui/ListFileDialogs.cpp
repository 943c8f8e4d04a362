#include "ListFileDialogs.h"

#include "image/WorkingFolder.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
juce::File startingFolder()
{
    const auto folder = WorkingFolder::find();
    return folder.isEmpty() ? juce::File() : juce::File (folder);
}
} // namespace

juce::String chooseListFileToLoad()
{
    juce::FileChooser chooser (TRANS ("Please selected the path in which your file will be load..."), startingFolder(),
                               "*.ini", true);

    return chooser.browseForFileToOpen() ? chooser.getResult().getFullPathName() : juce::String();
}

juce::String chooseListFileToSave()
{
    juce::FileChooser chooser (TRANS ("Please creat your file where the data will be saved..."), startingFolder(),
                               "*.ini", true);

    return chooser.browseForFileToSave (true) ? chooser.getResult().getFullPathName() : juce::String();
}
