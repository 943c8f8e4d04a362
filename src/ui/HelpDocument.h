#pragma once

#include <juce_core/juce_core.h>

#include <functional>

// Opens the help document, "readme.pdf" in the current working folder, with the desktop's
// default application. The desktop's opener (xdg-open; on Windows the shell's association, by
// ShellExecuteW) gets the path as one argument: never through a command interpreter, and the
// document itself is never executed. A missing document shows nothing.
namespace HelpDocument
{
inline constexpr const char* fileName = "readme.pdf";

// Starts a program from an argument list (the first entry names the program; on Windows the one
// entry is the document for the shell to open); true when it started. The product's launcher does
// not wait for the program to end. One file per platform: HelpOpenerPosix.cpp, HelpOpenerWindows.cpp.
using Launcher = std::function<bool (const juce::StringArray& arguments)>;

bool startDetached (const juce::StringArray& arguments);

// The opener's command line for a document.
juce::StringArray openerArguments (const juce::File& document);

// Opens the document in the folder when it exists; true when the opener was started.
bool open (const juce::File& folder = juce::File::getCurrentWorkingDirectory(),
           const Launcher& launch = startDetached);
} // namespace HelpDocument
