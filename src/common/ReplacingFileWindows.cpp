// ReplacingFile's system calls on Windows, by wide-character paths.
#include "ReplacingFilePlatform.h"

#include <cerrno>
#include <cstring>
#include <io.h>
#include <windows.h>

namespace
{
// Windows' own message for an error of its API (GetLastError), taken at once by the caller of the
// call that failed, without the line end the system puts behind it.
juce::String describeWindowsError (DWORD error)
{
    wchar_t* text = nullptr;
    const auto length = ::FormatMessageW (FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                          nullptr, error, 0, reinterpret_cast<wchar_t*> (&text), 0, nullptr);

    if (length == 0 || text == nullptr)
        return "error " + juce::String ((juce::int64) error);

    const auto message = juce::String (text, (size_t) length).trim();
    ::LocalFree (text);
    return message;
}

// The C library's words for errno, for its calls (fopen, fwrite, fflush, fclose).
juce::String describeErrno (int error)
{
    return juce::String::fromUTF8 (std::strerror (error));
}
} // namespace

namespace ReplacingFilePlatform
{
juce::File resolveLinks (const juce::File& file)
{
    const auto handle = ::CreateFileW (file.getFullPathName().toWideCharPointer(), 0,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                       OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);

    if (handle == INVALID_HANDLE_VALUE)
        return file;

    wchar_t resolved[32768];
    const auto length = ::GetFinalPathNameByHandleW (handle, resolved, (DWORD) std::size (resolved),
                                                     FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    ::CloseHandle (handle);

    if (length == 0 || length >= std::size (resolved))
        return file;

    // The answer is in the \\?\ form; a drive path without it is what the rest of the program uses.
    auto path = juce::String (resolved, (size_t) length);

    if (path.startsWith ("\\\\?\\UNC\\"))
        path = "\\\\" + path.substring (8);
    else if (path.startsWith ("\\\\?\\"))
        path = path.substring (4);

    return juce::File (path);
}

Target examine (const juce::File& target, juce::String& reason)
{
    const auto handle = ::CreateFileW (target.getFullPathName().toWideCharPointer(), 0,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                       OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);

    if (handle == INVALID_HANDLE_VALUE)
    {
        const auto error = ::GetLastError();

        if (error == ERROR_FILE_NOT_FOUND)
            return Target::missing;

        reason = describeWindowsError (error);
        return Target::refused;
    }

    BY_HANDLE_FILE_INFORMATION info {};
    const bool regular = ::GetFileType (handle) == FILE_TYPE_DISK
                         && ::GetFileInformationByHandle (handle, &info)
                         && (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) == 0;
    ::CloseHandle (handle);

    if (regular)
        return Target::replaceable;

    if ((info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0 && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
        reason = "the file is read-only";

    return Target::refused;
}

Created createExclusive (const juce::File& file, const juce::File&, std::FILE*& stream, juce::String& reason)
{
    // Permissions on Windows belong to the folder's access list, which a new file inherits; the
    // read-only attribute is never replaced (examine refuses such a target). The file is closed
    // at once: while a handle writes to it, no writer could open it by its name.
    const auto handle = ::CreateFileW (file.getFullPathName().toWideCharPointer(), GENERIC_WRITE, 0, nullptr,
                                       CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);

    if (handle == INVALID_HANDLE_VALUE)
    {
        const auto error = ::GetLastError();

        if (error == ERROR_FILE_EXISTS)
            return Created::nameTaken;

        reason = describeWindowsError (error);
        return Created::failed;
    }

    ::CloseHandle (handle);
    stream = nullptr;
    return Created::opened;
}

std::FILE* openForUpdate (const juce::File& file, juce::String& reason)
{
    auto* stream = ::_wfopen (file.getFullPathName().toWideCharPointer(), L"r+b");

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
    if (std::fflush (stream) != 0)
    {
        reason = describeErrno (errno);
        return false;
    }

    if (! ::FlushFileBuffers ((HANDLE) ::_get_osfhandle (::_fileno (stream))))
    {
        reason = describeWindowsError (::GetLastError());
        return false;
    }

    return true;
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
    if (::MoveFileExW (from.getFullPathName().toWideCharPointer(), to.getFullPathName().toWideCharPointer(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return true;

    reason = describeWindowsError (::GetLastError());
    return false;
}

bool remove (const juce::File& file, juce::String& reason)
{
    if (::DeleteFileW (file.getFullPathName().toWideCharPointer()))
        return true;

    const auto error = ::GetLastError();

    if (error == ERROR_FILE_NOT_FOUND)
        return true;

    reason = describeWindowsError (error);
    return false;
}
} // namespace ReplacingFilePlatform
