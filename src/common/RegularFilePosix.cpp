// RegularFile on Linux and other POSIX systems: descriptors, checked with fstat.
#include "RegularFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// A descriptor of a regular file, read with pread so that the stream's position is ours alone.
class RegularFileInputStream final : public juce::InputStream
{
public:
    RegularFileInputStream (int descriptorToOwn, juce::int64 sizeInBytes)
        : descriptor (descriptorToOwn), size (sizeInBytes)
    {
    }

    ~RegularFileInputStream() override { ::close (descriptor); }

    juce::int64 getTotalLength() override { return size; }
    bool isExhausted() override { return position >= size; }
    juce::int64 getPosition() override { return position; }

    bool setPosition (juce::int64 newPosition) override
    {
        position = juce::jlimit ((juce::int64) 0, size, newPosition);
        return true;
    }

    int read (void* destination, int maxBytesToRead) override
    {
        if (maxBytesToRead <= 0)
            return 0;

        for (;;)
        {
            const auto got = ::pread (descriptor, destination, (size_t) maxBytesToRead, (off_t) position);

            if (got < 0 && errno == EINTR)
                continue;

            if (got <= 0)
                return 0;

            position += got;
            return (int) got;
        }
    }

private:
    const int descriptor;
    const juce::int64 size;
    juce::int64 position = 0;

    JUCE_DECLARE_NON_COPYABLE (RegularFileInputStream)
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
