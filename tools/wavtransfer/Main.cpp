#include "Commands.h"

#include "common/UserMessage.h"

#include <iostream>

namespace
{
constexpr const char* intro = "wavtransfer: build wave ROM images and program them into the sound module.\n"
                              "Usage: wavtransfer COMMAND [ARGUMENTS]\n"
                              "       wavtransfer --help COMMAND   prints one command in full: its options and exit codes";

// The list of commands; with a command named beside --help, that command in full.
void printHelp (const juce::ConsoleApplication& app, const juce::ArgumentList& args)
{
    for (const auto& command : app.getCommands())
    {
        // --help and --version themselves.
        if (command.commandOption.startsWith ("-"))
            continue;

        if (args.containsOption (command.commandOption))
        {
            app.printCommandDetails (args, command);
            return;
        }
    }

    std::cout << intro << std::endl;
    app.printCommandList (args);
}
} // namespace

int main (int argc, char* argv[])
{
    // Messages of the core go to stderr, one line each.
    setUserMessageHandler (printUserMessageToStderr);

    juce::ConsoleApplication app;
    app.addDefaultCommand ({ "--help|-h", "--help|-h [COMMAND]", "Prints the list of commands, or one command in full", {},
                             [&app] (const juce::ArgumentList& args) { printHelp (app, args); } });
    app.addVersionCommand ("--version|-v", wavtransferVersionText());

    for (auto& command : wavtransferCommands())
        app.addCommand (std::move (command));

    // juce::ArgumentList made from argv reads each byte as a character of its own; arguments
    // are UTF-8 (a file named café.wav), so they are decoded here.
    juce::StringArray arguments;

    for (int i = 1; i < argc; ++i)
        arguments.add (juce::String::fromUTF8 (argv[i]));

    return app.findAndRunCommand (juce::ArgumentList (juce::String::fromUTF8 (argv[0]), arguments));
}
