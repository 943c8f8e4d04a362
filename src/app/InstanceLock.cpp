#include "InstanceLock.h"

#include "PrivateRuntimeFolder.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

juce::File InstanceLock::lockFile (const juce::String& appName)
{
    return privateRuntimeFile (appName, ".lock");
}

InstanceLock::InstanceLock (const juce::String& appName)
{
    const auto file = lockFile (appName);

    if (file == juce::File())
    {
        held = true;
        return;
    }

    // The lock belongs to the open file, so that it ends with the process however it ends.
    fd = ::open (file.getFullPathName().toRawUTF8(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);

    if (fd < 0)
    {
        held = true;
        return;
    }

    int result = 0;

    do
        result = ::flock (fd, LOCK_EX | LOCK_NB);
    while (result != 0 && errno == EINTR);

    held = result == 0 || errno != EWOULDBLOCK;
}

InstanceLock::~InstanceLock()
{
    if (fd >= 0)
        ::close (fd);
}
