// RegularFile on Windows: handles opened by their wide-character path, checked as disk files.
#include "RegularFile.h"

#include "PositionedInputStream.h"

#include <windows.h>

namespace
{
// A handle of a file on a disk, read with ReadFile at an offset.
class RegularFileInputStream final : public PositionedInputStream
{
public:
    RegularFileInputStream (HANDLE handleToOwn, juce::int64 sizeInBytes)
        : PositionedInputStream (sizeInBytes), handle (handleToOwn)
    {
    }

    ~RegularFileInputStream() override { ::CloseHandle (handle); }

protected:
    int readAt (void* destination, int maxBytes, juce::int64 offset) override
    {
        OVERLAPPED at {};
        at.Offset = (DWORD) (offset & 0xffffffff);
        at.OffsetHigh = (DWORD) (offset >> 32);
        DWORD got = 0;

        return ::ReadFile (handle, destination, (DWORD) maxBytes, &got, &at) ? (int) got : 0;
    }

private:
    const HANDLE handle;
};

// Opens a path for reading, or with no access at all (enough to ask what it is). Folders open too,
// so that they can be told apart; devices such as NUL or COM1 open as what they are.
HANDLE openPath (const juce::File& file, DWORD access)
{
    if (file == juce::File())
        return INVALID_HANDLE_VALUE;

    return ::CreateFileW (file.getFullPathName().toWideCharPointer(), access,
                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

bool isRegularFile (HANDLE handle, BY_HANDLE_FILE_INFORMATION& info)
{
    return ::GetFileType (handle) == FILE_TYPE_DISK
        && ::GetFileInformationByHandle (handle, &info)
        && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool describe (const juce::File& file, BY_HANDLE_FILE_INFORMATION& info)
{
    const auto handle = openPath (file, 0);

    if (handle == INVALID_HANDLE_VALUE)
        return false;

    const bool regular = isRegularFile (handle, info);
    ::CloseHandle (handle);
    return regular;
}
} // namespace

namespace RegularFile
{
bool exists (const juce::File& file)
{
    BY_HANDLE_FILE_INFORMATION info {};
    return describe (file, info);
}

std::unique_ptr<juce::InputStream> openForReading (const juce::File& file)
{
    const auto handle = openPath (file, GENERIC_READ);

    if (handle == INVALID_HANDLE_VALUE)
        return nullptr;

    BY_HANDLE_FILE_INFORMATION info {};
    LARGE_INTEGER size {};

    if (! isRegularFile (handle, info) || ! ::GetFileSizeEx (handle, &size))
    {
        ::CloseHandle (handle);
        return nullptr;
    }

    return std::make_unique<RegularFileInputStream> (handle, (juce::int64) size.QuadPart);
}

bool isSameFile (const juce::File& first, const juce::File& second)
{
    BY_HANDLE_FILE_INFORMATION firstInfo {};
    BY_HANDLE_FILE_INFORMATION secondInfo {};

    return describe (first, firstInfo) && describe (second, secondInfo)
        && firstInfo.dwVolumeSerialNumber == secondInfo.dwVolumeSerialNumber
        && firstInfo.nFileIndexHigh == secondInfo.nFileIndexHigh
        && firstInfo.nFileIndexLow == secondInfo.nFileIndexLow;
}
} // namespace RegularFile
