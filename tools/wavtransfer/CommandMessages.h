#pragma once

#include <juce_core/juce_core.h>

// Every message of wavtransfer goes to stderr in one form, "wavtransfer COMMAND: text", so that a
// script that runs several commands can tell whose message it is. Results go to stdout.

// The command whose name the messages carry; empty before one is known ("wavtransfer: text").
void setRunningCommandName (const juce::String& name);

void printCommandMessage (const juce::String& text);

// Thrown to end the running command; the message is printed as above and wavtransfer exits with
// the code (see ExitCode in Command.h).
struct CommandFailure
{
    int exitCode;
    juce::String text;

    // Lines of the program's own that follow the message as they are (a grammar, a usage); the
    // message itself is escaped, as it may name files and ports.
    juce::String ownLinesAfter = {};
};

[[noreturn]] void failCommand (int exitCode, const juce::String& text, const juce::String& ownLinesAfter = {});
