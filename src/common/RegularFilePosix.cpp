// RegularFile on Linux and other POSIX systems: descriptors, checked with fstat.
#include "RegularFile.h"

#include "PositionedInputStream.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// A descriptor of a regular file, read with pread.
class RegularFileInputStream final : public PositionedInputStream
{
public:
    RegularFileInputStream (int descriptorToOwn, juce::int64 sizeInBytes)
        : PositionedInputStream (sizeInBytes), descriptor (descriptorToOwn)
    {
    }

    ~RegularFileInputStream() override { ::close (descriptor); }

protected:
    int readAt (void* destination, int maxBytes, juce::int64 offset) override
    {
        for (;;)
        {
            const auto got = ::pread (descriptor, destination, (size_t) maxBytes, (off_t) offset);

            if (got < 0 && errno == EINTR)
                continue;

            return (int) got;
        }
    }

private:
    const int descriptor;
};

bool statPath (const juce::File& file, struct stat& info)
{
    return file != juce::File() && ::stat (file.getFullPathName().toRawUTF8(), &info) == 0;
}
} // namespace

namespace RegularFile
{
bool exists (const juce::File& file)
{
    struct stat info {};
    return statPath (file, info) && S_ISREG (info.st_mode);
}

std::unique_ptr<juce::InputStream> openForReading (const juce::File& file)
{
    if (file == juce::File())
        return nullptr;

    // O_NONBLOCK makes opening a FIFO return at once; a regular file ignores the flag.
    const int descriptor = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);

    if (descriptor < 0)
        return nullptr;

    struct stat info {};

    if (::fstat (descriptor, &info) != 0 || ! S_ISREG (info.st_mode))
    {
        ::close (descriptor);
        return nullptr;
    }

    return std::make_unique<RegularFileInputStream> (descriptor, (juce::int64) info.st_size);
}

bool isSameFile (const juce::File& first, const juce::File& second)
{
    struct stat firstInfo {};
    struct stat secondInfo {};

    return statPath (first, firstInfo) && statPath (second, secondInfo)
        && firstInfo.st_dev == secondInfo.st_dev && firstInfo.st_ino == secondInfo.st_ino;
}
} // namespace RegularFile
