#include "Commands.h"

#include "BuildCommand.h"
#include "ConvertCommand.h"
#include "ImageHeaderCommand.h"
#include "InfoCommand.h"
#include "ListCommand.h"
#include "ModuleCommand.h"
#include "PortsCommand.h"
#include "ProgramCommand.h"
#include "common/AppInfo.h"

juce::String wavtransferVersionText()
{
    return juce::String ("wavtransfer ") + AppInfo::version + " (" + AppInfo::name + ")";
}

std::vector<Command> wavtransferCommands (CLI::App& parser)
{
    return {
        infoCommand (parser),
        convertCommand (parser),
        buildCommand (parser),
        inspectCommand (parser),
        listCommand (parser),
        portsCommand (parser),
        programCommand (parser),
        moduleCommand (parser),
    };
}
