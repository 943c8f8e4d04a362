#include "PortsCommand.h"

#include "link/JuceMidiPorts.h"
#include "link/ModulePortName.h"
#include "virtual-module/VirtualModule.h"

#include <iostream>

namespace
{
juce::String describe (const juce::String& title, const juce::Array<juce::MidiDeviceInfo>& ports)
{
    juce::String text = title + ":\n";

    if (ports.isEmpty())
        return text + "  none\n";

    for (int i = 0; i < ports.size(); ++i)
    {
        const auto& port = ports.getReference (i);
        text << "  " << i << "  " << port.name << "  (" << port.identifier << ")";

        const auto word = findModuleNameWord (port.name);

        if (word.isNotEmpty())
            text << "  <- module (" << word << ")";

        text << "\n";
    }

    return text;
}

void listPorts (MidiPorts& ports)
{
    std::cout << describe ("MIDI inputs", ports.listInputs())
              << describe ("MIDI outputs", ports.listOutputs()) << std::flush;
}

void runPorts (const juce::ArgumentList& args)
{
    for (int i = 1; i < args.size(); ++i)
        if (args[i].text != "--virtual")
            juce::ConsoleApplication::fail ("ports: unknown argument " + args[i].text);

    if (args.containsOption ("--virtual"))
    {
        VirtualModule module;
        listPorts (module.getPorts());
        return;
    }

    JuceMidiPorts ports;
    listPorts (ports);
}
} // namespace

juce::ConsoleApplication::Command portsCommand()
{
    return { "ports",
             "ports [--virtual]",
             "Lists the MIDI ports and marks the module's.",
             "Lists every MIDI input and output port with its number, name and identifier. Ports whose name\n"
             "contains \"Torvesk\", \"Dovri\" or \"QOR\" are marked: the program looks for the module there.\n"
             "--virtual lists the ports of the software module instead of the computer's.",
             runPorts };
}
