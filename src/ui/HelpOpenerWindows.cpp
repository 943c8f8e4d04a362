// The help document's opener on Windows: the shell's default application for the document,
// reached through ShellExecuteW with the document's path as the file to open. No command
// interpreter is involved, so no character of the path is ever read as a command.
#include "HelpDocument.h"

#include <windows.h>
#include <shellapi.h>

namespace HelpDocument
{
bool startDetached (const juce::StringArray& arguments)
{
    // The shell opens one document by its association; nothing else is passed along.
    if (arguments.size() != 1)
        return false;

    const auto result = ::ShellExecuteW (nullptr, L"open", arguments[0].toWideCharPointer(),
                                         nullptr, nullptr, SW_SHOWNORMAL);

    // ShellExecuteW reports success as a value above 32.
    return reinterpret_cast<INT_PTR> (result) > 32;
}

juce::StringArray openerArguments (const juce::File& document)
{
    return { document.getFullPathName() };
}
} // namespace HelpDocument
