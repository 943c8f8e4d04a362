// ReplacingFile's system calls on Linux and other POSIX systems.
#include "ReplacingFilePlatform.h"

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ReplacingFilePlatform
{
juce::File resolveLinks (const juce::File& file)
{
    char resolved[PATH_MAX];

    if (::realpath (file.getFullPathName().toRawUTF8(), resolved) != nullptr)
        return juce::File (juce::String::fromUTF8 (resolved));

    return file;
}

Target examine (const juce::File& target)
{
    struct stat info {};

    if (::stat (target.getFullPathName().toRawUTF8(), &info) != 0)
        return Target::missing;

    if (! S_ISREG (info.st_mode) || ::access (target.getFullPathName().toRawUTF8(), W_OK) != 0)
        return Target::refused;

    return Target::replaceable;
}

Created createExclusive (const juce::File& file, const juce::File& permissionsFrom, std::FILE*& stream)
{
    // Mode 0666 less the umask, as any new file of the user's gets.
    const int descriptor = ::open (file.getFullPathName().toRawUTF8(),
                                   O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);

    if (descriptor < 0)
        return errno == EEXIST ? Created::nameTaken : Created::failed;

    struct stat old {};

    if (::stat (permissionsFrom.getFullPathName().toRawUTF8(), &old) == 0)
        ::fchmod (descriptor, old.st_mode & 07777);

    stream = ::fdopen (descriptor, "wb");

    if (stream == nullptr)
    {
        ::close (descriptor);
        file.deleteFile();
        return Created::failed;
    }

    return Created::opened;
}

std::FILE* openForUpdate (const juce::File& file)
{
    return std::fopen (file.getFullPathName().toRawUTF8(), "r+b");
}

bool flushToDisk (std::FILE* stream)
{
    return std::fflush (stream) == 0 && ::fsync (::fileno (stream)) == 0;
}

bool moveOver (const juce::File& from, const juce::File& to)
{
    return ::rename (from.getFullPathName().toRawUTF8(), to.getFullPathName().toRawUTF8()) == 0;
}
} // namespace ReplacingFilePlatform
