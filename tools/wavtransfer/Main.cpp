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

    return app.findAndRunCommand (argc, argv);
}
