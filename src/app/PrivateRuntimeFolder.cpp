#include "PrivateRuntimeFolder.h"

#include <sys/stat.h>
#include <unistd.h>

namespace
{
bool isPrivateFolderOfOurs (const juce::String& path)
{
    struct stat info {};
    return ::lstat (path.toRawUTF8(), &info) == 0 && S_ISDIR (info.st_mode)
           && info.st_uid == ::getuid() && (info.st_mode & 077) == 0;
}
} // namespace

juce::File privateRuntimeFolder()
{
    const auto runtimeDir = juce::SystemStats::getEnvironmentVariable ("XDG_RUNTIME_DIR", {});

    if (runtimeDir.isNotEmpty() && isPrivateFolderOfOurs (runtimeDir))
        return juce::File (runtimeDir);

    const auto fallback = "/tmp/torvesk-" + juce::String ((int) ::getuid());
    ::mkdir (fallback.toRawUTF8(), 0700);

    if (isPrivateFolderOfOurs (fallback))
        return juce::File (fallback);

    return {};
}

juce::File privateRuntimeFile (const juce::String& appName, const juce::String& extension)
{
    const auto folder = privateRuntimeFolder();

    if (folder == juce::File())
        return {};

    return folder.getChildFile (appName.retainCharacters ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789")
                                + extension);
}
