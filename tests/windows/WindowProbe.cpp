// A Windows program that looks at the running program's window as Windows sees it, for the window
// test under Wine: window_probe.exe wait TITLE SECONDS prints the window's title and its client
// area; window_probe.exe count TITLE prints how many such windows there are;
// window_probe.exe close TITLE asks the window to close, as its close button does;
// window_probe.exe resources FILE.exe prints the version resource's product name and version and
// the number of icons in the file.
#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

namespace
{
std::string toUtf8 (const std::wstring& text)
{
    if (text.empty())
        return {};

    const int bytes = ::WideCharToMultiByte (CP_UTF8, 0, text.data(), (int) text.size(), nullptr, 0, nullptr, nullptr);
    std::string converted ((size_t) bytes, '\0');
    ::WideCharToMultiByte (CP_UTF8, 0, text.data(), (int) text.size(), converted.data(), bytes, nullptr, nullptr);
    return converted;
}

struct Search
{
    std::wstring title;
    std::vector<HWND> found;
};

BOOL CALLBACK collectWindow (HWND window, LPARAM parameter)
{
    auto& search = *reinterpret_cast<Search*> (parameter);
    wchar_t text[512] {};
    ::GetWindowTextW (window, text, 512);

    if (::IsWindowVisible (window) && search.title == text)
        search.found.push_back (window);

    return TRUE;
}

std::vector<HWND> findWindows (const std::wstring& title)
{
    Search search { title, {} };
    ::EnumWindows (collectWindow, reinterpret_cast<LPARAM> (&search));
    return search.found;
}

int describe (const std::wstring& title, int seconds)
{
    for (int tenth = 0; tenth < seconds * 10; ++tenth)
    {
        const auto windows = findWindows (title);

        if (! windows.empty())
        {
            const auto window = windows.front();
            wchar_t text[512] {};
            ::GetWindowTextW (window, text, 512);

            RECT client {};
            ::GetClientRect (window, &client);

            std::printf ("title=%s\nclient=%ldx%ld\n", toUtf8 (text).c_str(),
                         client.right - client.left, client.bottom - client.top);
            return 0;
        }

        ::Sleep (100);
    }

    std::printf ("no window titled %s\n", toUtf8 (title).c_str());
    return 1;
}

std::wstring versionString (const std::vector<char>& data, const wchar_t* name)
{
    struct Translation { WORD language; WORD codePage; }* translations = nullptr;
    UINT size = 0;

    if (! ::VerQueryValueW (data.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void**> (&translations), &size)
        || size < sizeof (Translation))
        return {};

    wchar_t path[128];
    std::swprintf (path, 128, L"\\StringFileInfo\\%04x%04x\\%ls", translations->language, translations->codePage, name);

    wchar_t* value = nullptr;

    if (! ::VerQueryValueW (data.data(), path, reinterpret_cast<void**> (&value), &size) || value == nullptr)
        return {};

    return value;
}

int printResources (const std::wstring& file)
{
    std::printf ("icons=%u\n", ::ExtractIconExW (file.c_str(), -1, nullptr, nullptr, 0));

    DWORD ignored = 0;
    const auto size = ::GetFileVersionInfoSizeW (file.c_str(), &ignored);
    std::vector<char> data (size);

    if (size == 0 || ! ::GetFileVersionInfoW (file.c_str(), 0, size, data.data()))
    {
        std::printf ("no version resource\n");
        return 1;
    }

    std::printf ("product=%s\nversion=%s\n", toUtf8 (versionString (data, L"ProductName")).c_str(),
                 toUtf8 (versionString (data, L"ProductVersion")).c_str());
    return 0;
}
} // namespace

int main()
{
    int count = 0;
    const auto arguments = ::CommandLineToArgvW (::GetCommandLineW(), &count);

    if (arguments == nullptr || count < 3)
        return 2;

    const std::wstring command = arguments[1];
    const std::wstring subject = arguments[2];

    if (command == L"wait")
        return describe (subject, count > 3 ? _wtoi (arguments[3]) : 30);

    if (command == L"count")
    {
        std::printf ("windows=%d\n", (int) findWindows (subject).size());
        return 0;
    }

    if (command == L"close")
    {
        const auto windows = findWindows (subject);

        for (auto window : windows)
            ::PostMessageW (window, WM_CLOSE, 0, 0);

        return windows.empty() ? 1 : 0;
    }

    if (command == L"resources")
        return printResources (subject);

    return 2;
}
