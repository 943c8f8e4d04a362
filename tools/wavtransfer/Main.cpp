#include "Commands.h"

#include "common/UserMessage.h"

int main (int argc, char* argv[])
{
    // Messages of the core go to stderr, one line each.
    setUserMessageHandler (printUserMessageToStderr);

    juce::ConsoleApplication app;
    app.addHelpCommand ("--help|-h",
                        "wavtransfer: build wave ROM images and program them into the sound module.\n"
                        "Usage: wavtransfer COMMAND [ARGUMENTS]",
                        true);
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
