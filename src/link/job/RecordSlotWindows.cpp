#include "RecordSlot.h"

#include <windows.h>

namespace RecordSlot
{
namespace
{
juce::String lastErrorText()
{
    const auto code = ::GetLastError();
    wchar_t* text = nullptr;
    ::FormatMessageW (FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
                      (LPWSTR) &text, 0, nullptr);
    const auto result = text != nullptr ? juce::String (text).trim() : "error " + juce::String ((int) code);
    ::LocalFree (text);
    return result;
}
} // namespace

Content lookAt (const juce::File& place)
{
    const auto attributes = ::GetFileAttributesW (place.getFullPathName().toWideCharPointer());

    if (attributes == INVALID_FILE_ATTRIBUTES)
        return Content::nothing;

    // A reparse point is a symbolic link or a junction: either leads somewhere else.
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0)
        return Content::symbolicLink;

    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return Content::folder;

    if ((attributes & FILE_ATTRIBUTE_DEVICE) != 0)
        return Content::otherKind;

    return Content::regularFile;
}

juce::String whyUnreadable (const juce::File& place)
{
    const auto handle = ::CreateFileW (place.getFullPathName().toWideCharPointer(), GENERIC_READ,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                       FILE_FLAG_OPEN_REPARSE_POINT, nullptr);

    if (handle == INVALID_HANDLE_VALUE)
        return lastErrorText();

    ::CloseHandle (handle);
    return {};
}

juce::String removeFile (const juce::File& place)
{
    if (::DeleteFileW (place.getFullPathName().toWideCharPointer()) || ::GetLastError() == ERROR_FILE_NOT_FOUND)
        return {};

    return lastErrorText();
}
} // namespace RecordSlot
