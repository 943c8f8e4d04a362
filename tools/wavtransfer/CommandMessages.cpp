#include "CommandMessages.h"

#include "common/TerminalSafeText.h"

#include <iostream>
#include <mutex>

namespace
{
std::mutex printing;
juce::String runningCommand;
} // namespace

void setRunningCommandName (const juce::String& name)
{
    const std::lock_guard<std::mutex> guard (printing);
    runningCommand = name;
}

void printCommandMessage (const juce::String& text)
{
    // Messages name files, folders, ports and records, whose names may hold control characters:
    // escaped, no name can forge a line or colour the terminal.
    const auto shown = escapeControlCharacters (text);

    // The MIDI thread may print too; each message goes out whole.
    const std::lock_guard<std::mutex> guard (printing);
    std::cout << std::flush;
    std::cerr << "wavtransfer" << (runningCommand.isEmpty() ? juce::String() : " " + runningCommand) << ": " << shown
              << std::endl;
}

void failCommand (int exitCode, const juce::String& text, const juce::String& ownLinesAfter)
{
    throw CommandFailure { exitCode, text, ownLinesAfter };
}
