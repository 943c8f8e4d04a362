#include "WorkingFolder.h"

namespace WorkingFolder
{
juce::String find()
{
   #if JUCE_LINUX || JUCE_BSD
    // The framework answers ~/.config on Linux and does not look at XDG_CONFIG_HOME, which the
    // desktop's base-directory rules put first when it holds an absolute path.
    const auto configHome = juce::SystemStats::getEnvironmentVariable ("XDG_CONFIG_HOME", {});

    if (juce::File::isAbsolutePath (configHome))
        return juce::File (configHome).getFullPathName();
   #endif

    const auto folder = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory);
    return folder == juce::File() ? juce::String() : folder.getFullPathName();
}

juce::File imageFileIn (const juce::String& workingFolderPath)
{
    if (workingFolderPath.isEmpty() || ! juce::File::isAbsolutePath (workingFolderPath))
        return {};

    return juce::File (workingFolderPath).getChildFile (imageFileName);
}
} // namespace WorkingFolder
