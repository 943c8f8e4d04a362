// FlashFileLock on Windows: LockFileEx on one byte far past anything the file will hold, so that
// the module's own writes through another handle are never kept from the bytes they change.
#include "FlashFileLock.h"

#include <windows.h>

namespace
{
constexpr DWORD lockedByteLow = 0xFFFFFFFE;
constexpr DWORD lockedByteHigh = 0x7FFFFFFF;

HANDLE handleOf (std::intptr_t native)
{
    return reinterpret_cast<HANDLE> (native);
}

bool identify (HANDLE handle, BY_HANDLE_FILE_INFORMATION& info)
{
    return ::GetFileInformationByHandle (handle, &info) != 0;
}
} // namespace

std::unique_ptr<FlashFileLock> FlashFileLock::take (const juce::File& file, Outcome& outcome)
{
    outcome = Outcome::failed;

    // Every kind of sharing: the module reads, replaces and appends to the file by other handles.
    const auto handle = ::CreateFileW (file.getFullPathName().toWideCharPointer(), GENERIC_READ,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                       OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);

    if (handle == INVALID_HANDLE_VALUE)
        return nullptr;

    if (::GetFileType (handle) != FILE_TYPE_DISK)
    {
        ::CloseHandle (handle);
        return nullptr;
    }

    OVERLAPPED at {};
    at.Offset = lockedByteLow;
    at.OffsetHigh = lockedByteHigh;

    if (! ::LockFileEx (handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at))
    {
        outcome = ::GetLastError() == ERROR_LOCK_VIOLATION ? Outcome::heldElsewhere : Outcome::failed;
        ::CloseHandle (handle);
        return nullptr;
    }

    outcome = Outcome::held;
    return std::unique_ptr<FlashFileLock> (new FlashFileLock (reinterpret_cast<std::intptr_t> (handle)));
}

bool FlashFileLock::survivesReplacement() noexcept
{
    return false;
}

FlashFileLock::~FlashFileLock()
{
    // Closing the handle releases its lock.
    ::CloseHandle (handleOf (native));
}

bool FlashFileLock::stillHolds (const juce::File& file) const
{
    const auto named = ::CreateFileW (file.getFullPathName().toWideCharPointer(), 0,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);

    if (named == INVALID_HANDLE_VALUE)
        return false;

    BY_HANDLE_FILE_INFORMATION heldInfo {};
    BY_HANDLE_FILE_INFORMATION namedInfo {};
    const bool same = identify (handleOf (native), heldInfo) && identify (named, namedInfo)
                   && heldInfo.dwVolumeSerialNumber == namedInfo.dwVolumeSerialNumber
                   && heldInfo.nFileIndexHigh == namedInfo.nFileIndexHigh
                   && heldInfo.nFileIndexLow == namedInfo.nFileIndexLow;
    ::CloseHandle (named);
    return same;
}
