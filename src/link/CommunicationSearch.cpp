#include "Communication.h"

#include "LinkStatus.h"
#include "ModulePortName.h"
#include "PortsToClose.h"

// The port search: which ports are opened, who gets Identify, which answer selects the module's
// two ports, and how the others are closed.

namespace
{
// Takes the selected port out of wherever it is held: the kept place or its slot in the list.
template <typename Port>
std::unique_ptr<Port> takeOut (Port*& selected, std::unique_ptr<Port>& kept, std::vector<std::unique_ptr<Port>>& list)
{
    std::unique_ptr<Port> port;

    if (selected == nullptr)
        return port;

    if (kept.get() == selected)
    {
        port = std::move (kept);
    }
    else
    {
        for (auto& slot : list)
            if (slot.get() == selected)
                port = std::move (slot);
    }

    selected = nullptr;
    return port;
}

// Keeps the selected port (while connected) and hands every other listed port to the closing.
template <typename Port>
void keepOnlySelected (bool keepSelected, Port*& selected, std::unique_ptr<Port>& kept,
                       std::vector<std::unique_ptr<Port>>& list, PortsToClose& closing)
{
    for (auto& slot : list)
    {
        if (slot == nullptr)
            continue;

        if (keepSelected && slot.get() == selected)
        {
            closing.add (std::move (kept));
            kept = std::move (slot);
            continue;
        }

        if (slot.get() == selected)
            selected = nullptr;

        closing.add (std::move (slot));
    }

    list.clear();
}
} // namespace

void communication::searchPortsNamed (const juce::String& chosenName)
{
    searchedPortName = chosenName;
}

namespace
{
juce::StringArray namesOf (const juce::Array<juce::MidiDeviceInfo>& ports)
{
    juce::StringArray names;

    for (const auto& port : ports)
        names.add (port.name);

    return names;
}
} // namespace

void communication::scanPorts()
{
    const auto inputs = ports.listInputs();
    const auto outputs = ports.listOutputs();

    const auto searchedInputs = findSearchedPorts (namesOf (inputs), searchedPortName);
    const auto searchedOutputs = findSearchedPorts (namesOf (outputs), searchedPortName);

    {
        PortsToClose closing;
        const Guard guard (lock);
        connected = false;
        identityReplies = 0;
        answeringInput = nullptr;
        inputCount = inputs.size();
        outputCount = outputs.size();
        outputsOfLastSearch = namesOf (outputs);
        outputsSearchedLast.clear();

        for (int i = 0; i < outputs.size(); ++i)
            if (searchedOutputs[(std::size_t) i])
                outputsSearchedLast.add (outputsOfLastSearch[i]);
        takeOutModulePorts (closing, false);
        takeOutListedPorts (closing);
    }

    // Opened outside the lock: the first opening is stopped again, and stopping waits for a
    // callback that may be waiting for the lock. A reply that reaches one of these ports before
    // they are listed is not from this search and is ignored.
    std::vector<std::unique_ptr<MidiInputPort>> opened ((std::size_t) inputs.size());
    juce::String inputRefused;

    for (int i = 0; i < inputs.size(); ++i)
    {
        if (! searchedInputs[(std::size_t) i])
            continue;

        const auto& identifier = inputs.getReference (i).identifier;

        if (auto first = ports.openInput (identifier, *this))
        {
            first->start();
            first->stop();
            first.reset();

            if (auto second = ports.openInput (identifier, *this))
            {
                second->start();
                opened[(std::size_t) i] = std::move (second);
                continue;
            }
        }

        if (const auto why = ports.whyInputCannotOpen (identifier); why.isNotEmpty())
            inputRefused = why;
    }

    // The outputs too are opened before the lock is taken: JUCE creates a port under the lock
    // that its input thread holds while it delivers a message, and that delivery may be waiting
    // for the link's lock.
    std::vector<std::unique_ptr<MidiSender>> openedOutputs ((std::size_t) outputs.size());
    std::map<juce::String, juce::String> notes;
    juce::String refusal;

    for (int i = 0; i < outputs.size(); ++i)
    {
        const auto& info = outputs.getReference (i);

        if (! searchedOutputs[(std::size_t) i])
            continue;

        if (auto output = ports.openOutput (info.identifier))
        {
            openedOutputs[(std::size_t) i] = std::make_unique<MidiSender> (std::move (output), timing.sendLimit);

            if (const auto note = ports.whatOutputGoesThrough (info.identifier); note.isNotEmpty())
                notes[info.identifier] = note;
        }
        else
            refusal = ports.whyOutputCannotOpen (info.identifier);
    }

    const Guard guard (lock);
    inputList = std::move (opened);
    outputList = std::move (openedOutputs);
    outputNotes = std::move (notes);

    for (int slot = 0; slot < (int) outputList.size(); ++slot)
    {
        auto& port = outputList[(std::size_t) slot];

        // A slot number above 127 cannot travel in a data byte: that port gets no Identify.
        const auto length = SysEx::writeIdentify (messageBuffer.data(), messageBuffer.size(), slot);

        if (port != nullptr && length > 0)
            port->queue (juce::MidiMessage (messageBuffer.data(), (int) length));
    }

    // A module output that another program holds would leave the search answered by nothing,
    // once a second, until it gives up: the user hears why at once.
    outputRefusal = refusal;

    if (refusal.isNotEmpty())
        postStatus (LinkStatus::outputInUse);

    // So would a module input that another program reads: the module answers every Identify,
    // and its answers go to that program.
    inputRefusal = inputRefused;

    if (inputRefused.isNotEmpty())
        postStatus (LinkStatus::inputInUse);

    restartTimer (timing.searchPeriodMs);
}

void communication::closeOtherPorts()
{
    PortsToClose closing;
    const Guard guard (lock);
    closeOtherPortsLocked (closing);
}

void communication::closeOtherPortsLocked (PortsToClose& closing)
{
    keepOnlySelected (connected, moduleInput, keptInput, inputList, closing);
    keepOnlySelected (connected, moduleOutput, keptOutput, outputList, closing);
    inputCount = 0;
    outputCount = 0;
}

void communication::takeOutModulePorts (PortsToClose& closing, bool moduleStoppedResponding)
{
    closing.add (takeOut (moduleOutput, keptOutput, outputList), moduleStoppedResponding);
    closing.add (takeOut (moduleInput, keptInput, inputList));
}

void communication::takeOutListedPorts (PortsToClose& closing)
{
    for (auto& port : inputList)
        closing.add (std::move (port));

    for (auto& port : outputList)
        closing.add (std::move (port));

    closing.add (std::move (keptInput));
    closing.add (std::move (keptOutput));
    inputList.clear();
    outputList.clear();
    moduleInput = nullptr;
    moduleOutput = nullptr;
}

bool communication::holdsInput (const MidiInputPort& port) const noexcept
{
    if (keptInput.get() == &port)
        return true;

    for (const auto& slot : inputList)
        if (slot.get() == &port)
            return true;

    return false;
}

bool communication::isSearchUnderWay() const noexcept
{
    // A search holds its lists of ports until the watchdog's next tick ends it, by searching again
    // or by keeping the module's two ports for the job it starts.
    return ! inputList.empty();
}

void communication::acceptIdentifyReply (MidiInputPort& source, int portNumber, PortsToClose& closing)
{
    // Every module that hears its Identify answers it, on its own input and with the number of
    // the output it heard it on. The same input and number again is the same module answering
    // twice; any other answer is a second module's, and which of them the user means to program
    // cannot be told: neither is taken.
    if (identityReplies > 0 && (&source != answeringInput || portNumber != identifiedPortNumber))
    {
        refuseMoreThanOneModule (source, portNumber, closing);
        return;
    }

    moduleInput = &source;
    answeringInput = &source;
    identifiedPortNumber = portNumber;
    outputsListedWhenIdentified = outputCount;

    if (portNumber < outputCount)
        moduleOutput = outputList[(std::size_t) portNumber].get();

    // The job writes through this output, so its loader is chosen, and its progress recorded and
    // resumed, by this name, whatever the module's name was in earlier searches.
    deviceName = moduleOutput != nullptr ? moduleOutput->getDeviceInfo().name : source.getDeviceInfo().name;

    ++identityReplies;
    scanAttempts = 0;
    postStatus (LinkStatus::connected);
    connected = true;
}

void communication::refuseMoreThanOneModule (const MidiInputPort& source, int portNumber, PortsToClose& closing)
{
    // Named while the ports are still listed, as the first answer's port is named.
    const auto secondOutput = portNumber >= 0 && portNumber < (int) outputList.size() ? outputList[(std::size_t) portNumber].get() : nullptr;
    portsOfModulesThatAnswered = { deviceName, secondOutput != nullptr ? secondOutput->getDeviceInfo().name : source.getDeviceInfo().name };

    postStatus (LinkStatus::moreThanOneModule);
    connected = false;
    moduleInput = nullptr;
    moduleOutput = nullptr;
    identityReplies = 0;
    answeringInput = nullptr;

    // The search ends here, with every listed port closed; the reaction to the status starts the
    // next one. Until then no tick may take the job queued at the first answer to either module.
    stopTimer();
    closeOtherPortsLocked (closing);
}
