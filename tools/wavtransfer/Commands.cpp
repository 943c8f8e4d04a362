#include "Commands.h"

#include "InfoCommand.h"
#include "PortsCommand.h"
#include "ProgramCommand.h"
#include "common/AppInfo.h"

juce::String wavtransferVersionText()
{
    return juce::String ("wavtransfer ") + AppInfo::version + " (" + AppInfo::name + ")";
}

std::vector<juce::ConsoleApplication::Command> wavtransferCommands()
{
    return {
        infoCommand(),
        portsCommand(),
        programCommand(),
    };
}
