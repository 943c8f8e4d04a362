#include "Commands.h"

#include "PortsCommand.h"

#include "common/AppInfo.h"

juce::String wavtransferVersionText()
{
    return juce::String ("wavtransfer ") + AppInfo::version + " (" + AppInfo::name + ")";
}

std::vector<juce::ConsoleApplication::Command> wavtransferCommands()
{
    std::vector<juce::ConsoleApplication::Command> commands;
    commands.push_back (portsCommand());
    return commands;
}
