// FlashFileLock on Linux and other POSIX systems: flock on a descriptor of the file. Locks of two
// descriptors conflict also within one process, and the kernel drops them with the process.
#include "FlashFileLock.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

std::unique_ptr<FlashFileLock> FlashFileLock::take (const juce::File& file, Outcome& outcome)
{
    outcome = Outcome::failed;

    // O_NONBLOCK: a FIFO named by mistake does not wait for a writer; only regular files are held.
    const int descriptor = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);

    if (descriptor < 0)
        return nullptr;

    struct stat info {};

    if (::fstat (descriptor, &info) != 0 || ! S_ISREG (info.st_mode))
    {
        ::close (descriptor);
        return nullptr;
    }

    int locked = 0;

    do
        locked = ::flock (descriptor, LOCK_EX | LOCK_NB);
    while (locked != 0 && errno == EINTR);

    if (locked != 0)
    {
        outcome = errno == EWOULDBLOCK ? Outcome::heldElsewhere : Outcome::failed;
        ::close (descriptor);
        return nullptr;
    }

    outcome = Outcome::held;
    return std::unique_ptr<FlashFileLock> (new FlashFileLock (descriptor));
}

bool FlashFileLock::survivesReplacement() noexcept
{
    return true;
}

FlashFileLock::~FlashFileLock()
{
    ::close ((int) native);
}

bool FlashFileLock::stillHolds (const juce::File& file) const
{
    struct stat held {};
    struct stat named {};

    return ::fstat ((int) native, &held) == 0 && ::stat (file.getFullPathName().toRawUTF8(), &named) == 0
        && held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}
