#include "ChosenFiles.h"

#include "common/UserMessage.h"

bool addChosenFiles (SampleList& list, const juce::StringArray& paths)
{
    if (list.addFiles (paths))
        return true;

    showUserMessage (UserMessageIcon::info, {},
                     TRANS ("Wave files you selected are more than 1024!Please reduce Wave files you want to select!"));
    return false;
}
