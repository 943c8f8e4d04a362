/*
 * Adds the ports subcommand, which lists the MIDI inputs and outputs as text or as one JSON
 * object. The parser fills a shared PortsOptions, and the returned action hands it to runPorts,
 * which chooses between the software module's ports and the computer's. printPorts then takes both
 * lists from that MidiPorts layer and passes them to describe or describeAsJson, which go back to
 * the same layer for each port's route. The layer must therefore outlive the printing.
 */
#include "PortsCommand.h"

#include "CommandMessages.h"
#include "common/TerminalSafeText.h"

#include "link/ports/ComputerMidiPorts.h"
#include "link/ports/MidiSystem.h"
#include "link/ModulePortName.h"
#include "virtual-module/VirtualModule.h"

#include <iostream>

namespace
{
struct PortsOptions
{
    bool useVirtualModule = false;
    bool json = false;
};

// An unknown route gives a void var, which the JSON writer prints as null. Otherwise the var takes
// a reference to the new object and frees it with the last copy.
juce::var describeRouteAsJson (const PortRoute& route)
{
    if (route.kind == PortRoute::Kind::unknown)
        return {};

    auto* object = new juce::DynamicObject();
    object->setProperty ("kind", route.kindName());
    object->setProperty ("address", route.address);
    return juce::var (object);
}

// isOutput must match the list that ports came from, because the route is looked up by direction.
juce::String describe (MidiPorts& layer, const juce::String& title, const juce::Array<juce::MidiDeviceInfo>& ports,
                       bool isOutput)
{
    juce::String text = title + ":\n";

    if (ports.isEmpty())
        return text + "  none\n";

    for (int i = 0; i < ports.size(); ++i)
    {
        const auto& port = ports.getReference (i);
        // The number is the position in this list alone, so input 0 and output 0 are separate
        // ports. Names are escaped because a control character in one would act on the terminal.
        text << "  " << i << "  " << escapeControlCharacters (port.name) << "  (" << escapeControlCharacters (port.identifier) << ")";

        if (const auto route = layer.routeOf (port, isOutput).describe(); route.isNotEmpty())
            text << "  via " << escapeControlCharacters (route);

        const auto word = findModuleNameWord (port.name);

        if (word.isNotEmpty())
            text << "  <- module (" << escapeControlCharacters (word) << ")";

        text << "\n";
    }

    return text;
}

juce::var describeAsJson (MidiPorts& layer, const juce::Array<juce::MidiDeviceInfo>& ports, bool isOutput)
{
    juce::Array<juce::var> list;

    for (int i = 0; i < ports.size(); ++i)
    {
        const auto& port = ports.getReference (i);
        auto* object = new juce::DynamicObject();
        object->setProperty ("index", i);
        // Name and identifier go in unescaped, unlike in the text listing: the JSON writer does
        // the escaping, and doing it here too would change what a reader gets back.
        object->setProperty ("name", port.name);
        object->setProperty ("identifier", port.identifier);
        object->setProperty ("route", describeRouteAsJson (layer.routeOf (port, isOutput)));

        const auto word = findModuleNameWord (port.name);
        // A void var keeps the key present as null when no word matches.
        object->setProperty ("module", word.isNotEmpty() ? juce::var (word) : juce::var());
        list.add (juce::var (object));
    }

    return list;
}

// JUCE 7.0.5's JSON writer writes BEL as "\a", which JSON does not have, so a port named with
// one would make the whole listing unreadable to a JSON reader; every other control character it
// writes as \uXXXX already. In its output a backslash always starts an escape, never ends one.
juce::String withStandardJsonEscapes (const juce::String& written)
{
    juce::String result;
    // Each replaced BEL adds four bytes, so the spare 16 cover four of them; beyond that the
    // string grows by itself.
    result.preallocateBytes (written.getNumBytesAsUTF8() + 16);

    for (auto p = written.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        result += juce::String::charToString (c);

        if (c == '\\' && ! p.isEmpty())
        {
            const auto escaped = p.getAndAdvance();
            result += escaped == 'a' ? juce::String ("u0007") : juce::String::charToString (escaped);
        }
    }

    return result;
}

// noMidiSystem: why the MIDI system cannot be reached; empty when it can.
void printPorts (MidiPorts& ports, const juce::String& noMidiSystem, bool json)
{
    const bool midiSystem = noMidiSystem.isEmpty();
    const auto inputs = midiSystem ? ports.listInputs() : juce::Array<juce::MidiDeviceInfo>();
    const auto outputs = midiSystem ? ports.listOutputs() : juce::Array<juce::MidiDeviceInfo>();

    if (json)
    {
        // The object is printed even without a MIDI system, with midiSystem false and two empty
        // arrays; the text form prints no listing then.
        auto* object = new juce::DynamicObject();
        object->setProperty ("midiSystem", midiSystem);
        object->setProperty ("inputs", describeAsJson (ports, inputs, false));
        object->setProperty ("outputs", describeAsJson (ports, outputs, true));
        std::cout << withStandardJsonEscapes (juce::JSON::toString (juce::var (object))) << std::endl;
    }
    else if (midiSystem)
    {
        std::cout << describe (ports, "MIDI inputs", inputs, false) << describe (ports, "MIDI outputs", outputs, true) << std::flush;
    }

    // Comes after the output, so a JSON reader has its whole object before the command fails.
    if (! midiSystem)
        failCommand (ExitCode::failed, "no MIDI system: " + noMidiSystem);
}

void runPorts (const PortsOptions& options)
{
    if (options.useVirtualModule)
    {
        VirtualModule module;
        // The empty reason counts as a reachable MIDI system, so --virtual works on a computer
        // that has none.
        printPorts (module.getPorts(), {}, options.json);
        return;
    }

    ComputerMidiPorts ports;
    printPorts (ports, whyThereIsNoMidiSystem(), options.json);
}
} // namespace

Command portsCommand (CLI::App& parser)
{
    // The flags write into this object when the parser runs, after this function has returned; the
    // copy of the pointer in the action keeps it alive until then.
    auto options = std::make_shared<PortsOptions>();
    auto* command = parser.add_subcommand ("ports", "Lists the MIDI ports and marks the module's");
    command->add_flag ("--virtual", options->useVirtualModule, "Lists the software module's ports instead of the computer's");
    command->add_flag ("--json", options->json, "Prints {\"midiSystem\", \"inputs\", \"outputs\"}, each port with index, name,\n"
                                                "identifier, route ({\"kind\": \"rawmidi\" or \"sequencer\", \"address\"}, or\n"
                                                "null) and module (the matching word, or null)");
    command->footer ("Lists every MIDI input and output port with its number, name, identifier and route: the road\n"
                     "the program's messages take, a MIDI interface's raw MIDI device (hw:C,D,S) for its output, a\n"
                     "sequencer port (client:port) for every other port. Ports whose name contains \"Torvesk\",\n"
                     "\"Dovri\" or \"QOR\" are marked: the program looks for the module there.\n"
                     "Exit codes: 0 listed (also when there are no ports); 1 no MIDI system (no ALSA sequencer could\n"
                     "be opened); 2 a usage error.");

    return { command, nullptr, [options] { runPorts (*options); } };
}
