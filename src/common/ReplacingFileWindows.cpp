// ReplacingFile's system calls on Windows, by wide-character paths.
#include "ReplacingFilePlatform.h"

#include <io.h>
#include <windows.h>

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

Target examine (const juce::File& target)
{
    const auto handle = ::CreateFileW (target.getFullPathName().toWideCharPointer(), 0,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                       OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);

    if (handle == INVALID_HANDLE_VALUE)
        return ::GetLastError() == ERROR_FILE_NOT_FOUND ? Target::missing : Target::refused;

    BY_HANDLE_FILE_INFORMATION info {};
    const bool regular = ::GetFileType (handle) == FILE_TYPE_DISK
                         && ::GetFileInformationByHandle (handle, &info)
                         && (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) == 0;
    ::CloseHandle (handle);

    return regular ? Target::replaceable : Target::refused;
}

Created createExclusive (const juce::File& file, const juce::File&, std::FILE*& stream)
{
    // Permissions on Windows belong to the folder's access list, which a new file inherits; the
    // read-only attribute is never replaced (examine refuses such a target). The file is closed
    // at once: while a handle writes to it, no writer could open it by its name.
    const auto handle = ::CreateFileW (file.getFullPathName().toWideCharPointer(), GENERIC_WRITE, 0, nullptr,
                                       CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);

    if (handle == INVALID_HANDLE_VALUE)
        return ::GetLastError() == ERROR_FILE_EXISTS ? Created::nameTaken : Created::failed;

    ::CloseHandle (handle);
    stream = nullptr;
    return Created::opened;
}

std::FILE* openForUpdate (const juce::File& file)
{
    return ::_wfopen (file.getFullPathName().toWideCharPointer(), L"r+b");
}

bool flushToDisk (std::FILE* stream)
{
    return std::fflush (stream) == 0
        && ::FlushFileBuffers ((HANDLE) ::_get_osfhandle (::_fileno (stream)));
}

bool moveOver (const juce::File& from, const juce::File& to)
{
    return ::MoveFileExW (from.getFullPathName().toWideCharPointer(), to.getFullPathName().toWideCharPointer(),
                          MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
}
} // namespace ReplacingFilePlatform
