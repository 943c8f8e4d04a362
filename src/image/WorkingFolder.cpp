#include "WorkingFolder.h"

namespace WorkingFolder
{
juce::String find()
{
   #if JUCE_LINUX || JUCE_BSD
    // The framework answers ~/.config on Linux and does not look at XDG_CONFIG_HOME, which the
    // desktop's base-directory rules put first when it holds an absolute path. The framework's
    // own test for that also takes "~/cfg" (a literal tilde, which no shell expanded), and the
    // rules say to ignore a relative path: only a leading slash counts here.
    const auto configHome = juce::SystemStats::getEnvironmentVariable ("XDG_CONFIG_HOME", {});

    if (configHome.startsWithChar ('/'))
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
