#pragma once

#include <juce_core/juce_core.h>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

// Makes a file or a folder that nobody may change while it lives: for a file, neither removed,
// renamed nor written; for a folder, no name in it added, removed or renamed (its files can still
// be written in place). Taking the write permissions away (a file's and its folder's) is enough
// for a user; root ignores them, so the file system's immutable flag is set instead where it can
// be.
class ScopedUnchangeable final
{
public:
    explicit ScopedUnchangeable (const juce::File& fileToUse) : file (fileToUse)
    {
        struct stat info {};

        if (::stat (path(), &info) != 0)
            return;

        mode = info.st_mode & 07777;
        ::chmod (path(), mode & ~(mode_t) 0222);

        if (! file.isDirectory() && ::stat (parentPath(), &info) == 0)
        {
            parentMode = info.st_mode & 07777;
            ::chmod (parentPath(), parentMode & ~(mode_t) 0222);
        }

        held = ! isStillChangeable();

        if (! held)
            held = setImmutable (true) && ! isStillChangeable();
    }

    ~ScopedUnchangeable()
    {
        setImmutable (false);
        ::chmod (path(), mode);

        if (parentMode != 0)
            ::chmod (parentPath(), parentMode);
    }

    // False when neither way took hold on this file system with these rights.
    bool holds() const noexcept { return held; }

private:
    const char* path() const { return file.getFullPathName().toRawUTF8(); }
    const char* parentPath() const { return file.getParentDirectory().getFullPathName().toRawUTF8(); }

    bool isStillChangeable() const
    {
        if (file.isDirectory())
        {
            const auto probe = file.getChildFile (".probe");
            const auto made = probe.create().wasOk();
            probe.deleteFile();
            return made;
        }

        const auto fd = ::open (path(), O_WRONLY | O_APPEND);

        if (fd >= 0)
            ::close (fd);

        // Renaming it to another name in its folder and back tells whether it can be removed.
        const auto aside = file.getSiblingFile (file.getFileName() + ".probe");
        const auto renamed = ::rename (path(), aside.getFullPathName().toRawUTF8()) == 0;

        if (renamed)
            ::rename (aside.getFullPathName().toRawUTF8(), path());

        return fd >= 0 || renamed;
    }

    bool setImmutable (bool on)
    {
        const auto fd = ::open (path(), O_RDONLY | O_NONBLOCK);

        if (fd < 0)
            return false;

        int flags = 0;
        auto ok = ::ioctl (fd, FS_IOC_GETFLAGS, &flags) == 0;

        if (ok)
        {
            flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
            ok = ::ioctl (fd, FS_IOC_SETFLAGS, &flags) == 0;
        }

        ::close (fd);
        return ok;
    }

    const juce::File file;
    mode_t mode = 0, parentMode = 0;
    bool held = false;
};
