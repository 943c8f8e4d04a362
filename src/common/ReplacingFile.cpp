#include "ReplacingFile.h"

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// A link is followed to the file it names, so that the link itself survives the rename.
juce::File resolveLinks (const juce::File& file)
{
    char resolved[PATH_MAX];

    if (::realpath (file.getFullPathName().toRawUTF8(), resolved) != nullptr)
        return juce::File (juce::String::fromUTF8 (resolved));

    return file;
}

// A fresh name beside the target that no other file holds yet; hidden, so that a folder listing
// made meanwhile does not show it as one of the user's files.
int createTemporaryBeside (const juce::File& target, juce::File& temporary)
{
    juce::Random random;

    for (int attempt = 0; attempt < 100; ++attempt)
    {
        temporary = target.getSiblingFile ("." + target.getFileName() + "."
                                           + juce::String::toHexString (random.nextInt64()) + ".tmp");

        // Mode 0666 less the umask, as any new file of the user's gets.
        const int descriptor = ::open (temporary.getFullPathName().toRawUTF8(),
                                       O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);

        if (descriptor >= 0 || errno != EEXIST)
            return descriptor;
    }

    return -1;
}
} // namespace

ReplacingFile::ReplacingFile (const juce::File& targetToReplace)
    : target (resolveLinks (targetToReplace))
{
    if (target == juce::File())
        return;

    struct stat old {};
    const bool targetExists = ::stat (target.getFullPathName().toRawUTF8(), &old) == 0;

    // Only a regular file is ever replaced: a rename over a device (/dev/null, say) or a folder
    // would take its place. A file the user may not write stays refused, as opening it was.
    if (targetExists && (! S_ISREG (old.st_mode) || ::access (target.getFullPathName().toRawUTF8(), W_OK) != 0))
        return;

    const int descriptor = createTemporaryBeside (target, temporary);

    if (descriptor < 0)
    {
        temporary = juce::File();
        return;
    }

    if (targetExists)
        ::fchmod (descriptor, old.st_mode & 07777);

    stream = ::fdopen (descriptor, "wb");

    if (stream == nullptr)
    {
        ::close (descriptor);
        temporary.deleteFile();
        temporary = juce::File();
    }
}

ReplacingFile::~ReplacingFile()
{
    discard();
}

bool ReplacingFile::commit()
{
    if (stream == nullptr)
        return false;

    const bool written = std::ferror (stream) == 0 && std::fflush (stream) == 0 && ::fsync (::fileno (stream)) == 0;
    const bool closed = std::fclose (stream) == 0;
    stream = nullptr;

    if (! written || ! closed
        || ::rename (temporary.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) != 0)
    {
        discard();
        return false;
    }

    temporary = juce::File();
    return true;
}

void ReplacingFile::discard()
{
    if (stream != nullptr)
    {
        std::fclose (stream);
        stream = nullptr;
    }

    if (temporary != juce::File())
    {
        temporary.deleteFile();
        temporary = juce::File();
    }
}

bool replaceFileWithBytes (const juce::File& target, const void* data, size_t numBytes)
{
    ReplacingFile file (target);

    if (! file.openedOk())
        return false;

    if (numBytes > 0 && std::fwrite (data, 1, numBytes, file.getStream()) != numBytes)
        return false;

    return file.commit();
}
