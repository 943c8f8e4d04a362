/* Preloaded (LD_PRELOAD) into a test process and the programs it starts, this library makes every
   read of a regular file ask the system for half the bytes wanted (at least one), as a 9p share or
   a FUSE file system hands out fewer bytes than asked while the file holds more. A reader that
   takes a short count for the end of the file then fails the tests it passes on a local disk.

   Pipes, sockets, terminals and devices are left alone: a short count is normal there and no
   test of ours is about them. The system's own reads (the loader's, stdio's) do not go through
   these symbols and are left alone too. */
#define _GNU_SOURCE

#include <dlfcn.h>
#include <stddef.h>
#include <sys/stat.h>
#include <sys/types.h>

ssize_t read (int descriptor, void* buffer, size_t count);
ssize_t pread (int descriptor, void* buffer, size_t count, off_t offset);
ssize_t pread64 (int descriptor, void* buffer, size_t count, off64_t offset);

/* What a build with _FORTIFY_SOURCE calls instead, where the buffer's size is known. */
ssize_t __read_chk (int descriptor, void* buffer, size_t count, size_t bufferSize);
ssize_t __pread_chk (int descriptor, void* buffer, size_t count, off_t offset, size_t bufferSize);
ssize_t __pread64_chk (int descriptor, void* buffer, size_t count, off64_t offset, size_t bufferSize);

static size_t fewer (int descriptor, size_t count)
{
    struct stat info;

    if (count < 2 || fstat (descriptor, &info) != 0 || ! S_ISREG (info.st_mode))
        return count;

    return count / 2;
}

ssize_t read (int descriptor, void* buffer, size_t count)
{
    static ssize_t (*next) (int, void*, size_t);

    if (next == NULL)
        next = (ssize_t (*) (int, void*, size_t)) dlsym (RTLD_NEXT, "read");

    return next (descriptor, buffer, fewer (descriptor, count));
}

ssize_t pread (int descriptor, void* buffer, size_t count, off_t offset)
{
    static ssize_t (*next) (int, void*, size_t, off_t);

    if (next == NULL)
        next = (ssize_t (*) (int, void*, size_t, off_t)) dlsym (RTLD_NEXT, "pread");

    return next (descriptor, buffer, fewer (descriptor, count), offset);
}

ssize_t pread64 (int descriptor, void* buffer, size_t count, off64_t offset)
{
    static ssize_t (*next) (int, void*, size_t, off64_t);

    if (next == NULL)
        next = (ssize_t (*) (int, void*, size_t, off64_t)) dlsym (RTLD_NEXT, "pread64");

    return next (descriptor, buffer, fewer (descriptor, count), offset);
}

ssize_t __read_chk (int descriptor, void* buffer, size_t count, size_t bufferSize)
{
    static ssize_t (*next) (int, void*, size_t, size_t);

    if (next == NULL)
        next = (ssize_t (*) (int, void*, size_t, size_t)) dlsym (RTLD_NEXT, "__read_chk");

    return next (descriptor, buffer, fewer (descriptor, count), bufferSize);
}

ssize_t __pread_chk (int descriptor, void* buffer, size_t count, off_t offset, size_t bufferSize)
{
    static ssize_t (*next) (int, void*, size_t, off_t, size_t);

    if (next == NULL)
        next = (ssize_t (*) (int, void*, size_t, off_t, size_t)) dlsym (RTLD_NEXT, "__pread_chk");

    return next (descriptor, buffer, fewer (descriptor, count), offset, bufferSize);
}

ssize_t __pread64_chk (int descriptor, void* buffer, size_t count, off64_t offset, size_t bufferSize)
{
    static ssize_t (*next) (int, void*, size_t, off64_t, size_t);

    if (next == NULL)
        next = (ssize_t (*) (int, void*, size_t, off64_t, size_t)) dlsym (RTLD_NEXT, "__pread64_chk");

    return next (descriptor, buffer, fewer (descriptor, count), offset, bufferSize);
}
