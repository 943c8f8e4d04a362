#include "ProgramArguments.h"

#include <windows.h>
#include <shellapi.h>

namespace
{
std::string toUtf8 (const wchar_t* text)
{
    const int length = (int) std::wcslen (text);

    if (length == 0)
        return {};

    const int bytes = ::WideCharToMultiByte (CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
    std::string converted ((size_t) bytes, '\0');
    ::WideCharToMultiByte (CP_UTF8, 0, text, length, converted.data(), bytes, nullptr, nullptr);
    return converted;
}
} // namespace

std::vector<std::string> programArguments (int, char*[])
{
    // argv holds the arguments in the ANSI code page, where a name such as 日本語.wav becomes
    // question marks: the wide command line is split by the system's own rules instead, and each
    // argument converted to UTF-8 once.
    int count = 0;
    const auto wideArguments = ::CommandLineToArgvW (::GetCommandLineW(), &count);

    if (wideArguments == nullptr)
        return {};

    std::vector<std::string> arguments;

    for (int i = 1; i < count; ++i)
        arguments.push_back (toUtf8 (wideArguments[i]));

    ::LocalFree (wideArguments);
    return arguments;
}
