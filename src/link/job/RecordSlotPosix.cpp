#include "RecordSlot.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace RecordSlot
{
Content lookAt (const juce::File& place)
{
    struct stat info {};

    if (::lstat (place.getFullPathName().toRawUTF8(), &info) != 0)
        return Content::nothing;

    if (S_ISLNK (info.st_mode))  return Content::symbolicLink;
    if (S_ISDIR (info.st_mode))  return Content::folder;
    if (S_ISFIFO (info.st_mode)) return Content::fifo;
    if (S_ISREG (info.st_mode))  return Content::regularFile;
    return Content::otherKind;
}

juce::String whyUnreadable (const juce::File& place)
{
    // Non-blocking and without following a link: what was looked at may have been swapped since.
    const auto fd = ::open (place.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);

    if (fd < 0)
        return juce::String (std::strerror (errno));

    ::close (fd);
    return {};
}

juce::String removeFile (const juce::File& place)
{
    // unlink, not remove: a folder that took the file's place is left alone.
    if (::unlink (place.getFullPathName().toRawUTF8()) == 0 || errno == ENOENT)
        return {};

    return juce::String (std::strerror (errno));
}
} // namespace RecordSlot
