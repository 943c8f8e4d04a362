// ReplacingFile's system calls on Linux and other POSIX systems.
#include "ReplacingFilePlatform.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// The C library's words for errno, taken at once by the caller of the call that failed.
juce::String describeErrno (int error)
{
    return juce::String::fromUTF8 (std::strerror (error));
}
} // namespace

namespace ReplacingFilePlatform
{
juce::File resolveLinks (const juce::File& file)
{
    char resolved[PATH_MAX];

    if (::realpath (file.getFullPathName().toRawUTF8(), resolved) != nullptr)
        return juce::File (juce::String::fromUTF8 (resolved));

    return file;
}

Target examine (const juce::File& target, juce::String& reason)
{
    struct stat info {};

    if (::stat (target.getFullPathName().toRawUTF8(), &info) != 0)
        return Target::missing;

    if (! S_ISREG (info.st_mode))
        return Target::refused;

    if (::access (target.getFullPathName().toRawUTF8(), W_OK) != 0)
    {
        reason = describeErrno (errno);
        return Target::refused;
    }

    return Target::replaceable;
}

Created createExclusive (const juce::File& file, const juce::File& permissionsFrom, std::FILE*& stream, juce::String& reason)
{
    // Mode 0666 less the umask, as any new file of the user's gets.
    const int descriptor = ::open (file.getFullPathName().toRawUTF8(),
                                   O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);

    if (descriptor < 0)
    {
        const auto error = errno;

        if (error == EEXIST)
            return Created::nameTaken;

        reason = describeErrno (error);
        return Created::failed;
    }

    struct stat old {};

    if (::stat (permissionsFrom.getFullPathName().toRawUTF8(), &old) == 0)
        ::fchmod (descriptor, old.st_mode & 07777);

    stream = ::fdopen (descriptor, "wb");

    if (stream == nullptr)
    {
        reason = describeErrno (errno);
        ::close (descriptor);
        file.deleteFile();
        return Created::failed;
    }

    return Created::opened;
}

std::FILE* openForUpdate (const juce::File& file, juce::String& reason)
{
    auto* stream = std::fopen (file.getFullPathName().toRawUTF8(), "r+b");

    if (stream == nullptr)
        reason = describeErrno (errno);

    return stream;
}

bool writeAll (std::FILE* stream, const void* data, size_t numBytes, juce::String& reason)
{
    errno = 0;

    if (numBytes == 0 || std::fwrite (data, 1, numBytes, stream) == numBytes)
        return true;

    reason = describeErrno (errno != 0 ? errno : EIO);
    return false;
}

bool flushToDisk (std::FILE* stream, juce::String& reason)
{
    if (std::fflush (stream) == 0 && ::fsync (::fileno (stream)) == 0)
        return true;

    reason = describeErrno (errno);
    return false;
}

bool close (std::FILE* stream, juce::String& reason)
{
    if (std::fclose (stream) == 0)
        return true;

    reason = describeErrno (errno);
    return false;
}

bool moveOver (const juce::File& from, const juce::File& to, juce::String& reason)
{
    if (::rename (from.getFullPathName().toRawUTF8(), to.getFullPathName().toRawUTF8()) == 0)
        return true;

    reason = describeErrno (errno);
    return false;
}

bool remove (const juce::File& file, juce::String& reason)
{
    if (::unlink (file.getFullPathName().toRawUTF8()) == 0 || errno == ENOENT)
        return true;

    reason = describeErrno (errno);
    return false;
}
} // namespace ReplacingFilePlatform
