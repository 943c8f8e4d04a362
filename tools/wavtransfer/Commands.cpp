#include "Commands.h"

#include "BuildCommand.h"
#include "InfoCommand.h"
#include "ImageHeaderCommand.h"
#include "ListCommand.h"
#include "ModuleCommand.h"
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
        buildCommand(),
        inspectCommand(),
        listCommand(),
        portsCommand(),
        programCommand(),
        moduleCommand(),
    };
}
