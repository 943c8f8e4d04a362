#include "VirtualMidiPorts.h"

#include "link/ports/CallbackGate.h"

#include <algorithm>
#include <atomic>
#include <mutex>

// One opening of an input port, kept alive by the module's thread while it delivers, so that a
// callback may delete its port.
struct VirtualMidiPorts::InputEndpoint
{
    InputEndpoint (int indexToUse, MidiInputPortCallback& callbackToUse, MidiInputPort& portToUse)
        : index (indexToUse), callback (callbackToUse), port (portToUse)
    {
    }

    void deliver (const juce::MidiMessage& message)
    {
        // An open gate means the port has not been deleted: its destructor stops it first.
        gate.callIfOpen ([&] { callback.handleIncomingMidiMessage (port, message); });
    }

    const int index;
    MidiInputPortCallback& callback;
    MidiInputPort& port;
    CallbackGate gate;
};

struct VirtualMidiPorts::Shared
{
    std::vector<VirtualPort> inputs, outputs;

    mutable std::mutex lock;
    ModuleReceiver receiver;
    std::vector<std::shared_ptr<InputEndpoint>> openInputs;
    std::vector<int> opensOfInput, opensOfOutput;
    int openOutputs = 0;
    juce::StringArray activity;

    void note (const juce::String& event)
    {
        const std::lock_guard<std::mutex> guard (lock);
        activity.add (event);
    }

    // The module's ports come in pairs, in order: its k-th output answers on its k-th input.
    // -1 for an output without a partner.
    int pairedInput (int outputIndex) const
    {
        const auto isModules = [] (const VirtualPort& port) { return port.reachesModule; };
        const auto pair = std::count_if (outputs.begin(), outputs.begin() + outputIndex, isModules);

        for (int i = 0, k = 0; i < (int) inputs.size(); ++i)
            if (isModules (inputs[(std::size_t) i]) && k++ == pair)
                return i;

        return -1;
    }

    // Counts an opening of a port, if it may still be opened.
    bool tryOpen (const VirtualPort& port, int& opens, const juce::String& what)
    {
        const std::lock_guard<std::mutex> guard (lock);

        if (port.opensAllowed >= 0 && opens >= port.opensAllowed)
        {
            activity.add ("open " + what + " failed");
            return false;
        }

        ++opens;
        activity.add ("open " + what);
        return true;
    }
};

namespace
{
juce::Array<juce::MidiDeviceInfo> describe (const std::vector<VirtualPort>& ports, juce::String (*identifier) (int))
{
    juce::Array<juce::MidiDeviceInfo> list;

    for (std::size_t i = 0; i < ports.size(); ++i)
        list.add ({ ports[i].name, identifier ((int) i) });

    return list;
}

class VirtualInputPort final : public MidiInputPort
{
public:
    VirtualInputPort (std::shared_ptr<VirtualMidiPorts::Shared> sharedToUse,
                      int index, const VirtualPort& port, MidiInputPortCallback& callback)
        : shared (std::move (sharedToUse)),
          endpoint (std::make_shared<VirtualMidiPorts::InputEndpoint> (index, callback, *this)),
          info (port.name, VirtualMidiPorts::inputIdentifier (index))
    {
        const std::lock_guard<std::mutex> guard (shared->lock);
        shared->openInputs.push_back (endpoint);
    }

    ~VirtualInputPort() override
    {
        endpoint->gate.closeAndWait();

        const std::lock_guard<std::mutex> guard (shared->lock);
        auto& open = shared->openInputs;
        open.erase (std::find (open.begin(), open.end(), endpoint));
        shared->activity.add ("close " + name());
    }

    juce::MidiDeviceInfo getDeviceInfo() const override { return info; }

    void start() override
    {
        shared->note ("start " + name());
        endpoint->gate.open();
    }

    void stop() override
    {
        shared->note ("stop " + name());
        endpoint->gate.closeAndWait();
    }

private:
    juce::String name() const { return "input " + juce::String (endpoint->index); }

    std::shared_ptr<VirtualMidiPorts::Shared> shared;
    std::shared_ptr<VirtualMidiPorts::InputEndpoint> endpoint;
    const juce::MidiDeviceInfo info;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VirtualInputPort)
};

class VirtualOutputPort final : public MidiOutputPort
{
public:
    VirtualOutputPort (std::shared_ptr<VirtualMidiPorts::Shared> sharedToUse, int indexToUse, juce::MidiDeviceInfo infoToUse)
        : shared (std::move (sharedToUse)),
          index (indexToUse),
          info (std::move (infoToUse))
    {
    }

    ~VirtualOutputPort() override
    {
        const std::lock_guard<std::mutex> guard (shared->lock);
        --shared->openOutputs;
        shared->activity.add ("close " + name());
    }

    juce::MidiDeviceInfo getDeviceInfo() const override { return info; }

    void sendMessageNow (const juce::MidiMessage& message) override
    {
        if (! shared->outputs[(std::size_t) index].reachesModule)
            return;

        // Under the lock, so that the module cannot be disconnected halfway through a delivery.
        const std::lock_guard<std::mutex> guard (shared->lock);

        if (shared->receiver)
        {
            // The module has the whole message from here on, and may answer it at once: before
            // the sender has seen this send return.
            handedOver = Moment::now();
            shared->receiver (index, message);
        }
    }

    Moment lastHandOver() const override { return handedOver; }
    bool tellsItsHandOvers() const override { return true; }

    void stopBackgroundThread() override
    {
        shared->note ("stop " + name() + " background thread");
    }

private:
    juce::String name() const { return "output " + juce::String (index); }

    std::shared_ptr<VirtualMidiPorts::Shared> shared;
    const int index;
    std::atomic<Moment> handedOver {};
    const juce::MidiDeviceInfo info;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VirtualOutputPort)
};
} // namespace

VirtualMidiPorts::VirtualMidiPorts (std::vector<VirtualPort> inputs, std::vector<VirtualPort> outputs, ModuleReceiver receiver)
    : shared (std::make_shared<Shared>())
{
    shared->opensOfInput.resize (inputs.size());
    shared->opensOfOutput.resize (outputs.size());
    shared->inputs = std::move (inputs);
    shared->outputs = std::move (outputs);
    shared->receiver = std::move (receiver);
}

VirtualMidiPorts::~VirtualMidiPorts()
{
    disconnectModule();
}

juce::String VirtualMidiPorts::inputIdentifier (int index)
{
    return "virtual-in-" + juce::String (index);
}

juce::String VirtualMidiPorts::outputIdentifier (int index)
{
    return "virtual-out-" + juce::String (index);
}

juce::Array<juce::MidiDeviceInfo> VirtualMidiPorts::listInputs()
{
    return describe (shared->inputs, inputIdentifier);
}

juce::Array<juce::MidiDeviceInfo> VirtualMidiPorts::listOutputs()
{
    return describe (shared->outputs, outputIdentifier);
}

std::unique_ptr<MidiInputPort> VirtualMidiPorts::openInput (const juce::String& identifier, MidiInputPortCallback& callback)
{
    int index = 0;

    while (index < (int) shared->inputs.size() && identifier != inputIdentifier (index))
        ++index;

    if (index == (int) shared->inputs.size())
        return {};

    const auto& port = shared->inputs[(std::size_t) index];

    if (! shared->tryOpen (port, shared->opensOfInput[(std::size_t) index], "input " + juce::String (index)))
        return {};

    return std::make_unique<VirtualInputPort> (shared, index, port, callback);
}

std::unique_ptr<MidiOutputPort> VirtualMidiPorts::openOutput (const juce::String& identifier)
{
    for (int index = 0; index < (int) shared->outputs.size(); ++index)
    {
        if (identifier != outputIdentifier (index))
            continue;

        const auto& port = shared->outputs[(std::size_t) index];

        if (! shared->tryOpen (port, shared->opensOfOutput[(std::size_t) index], "output " + juce::String (index)))
            return {};

        {
            const std::lock_guard<std::mutex> guard (shared->lock);
            ++shared->openOutputs;
        }

        return std::make_unique<VirtualOutputPort> (shared, index, juce::MidiDeviceInfo (port.name, identifier));
    }

    return {};
}

void VirtualMidiPorts::sendToHost (const juce::MidiMessage& message, int outputIndex)
{
    std::vector<std::shared_ptr<InputEndpoint>> receivers;

    {
        const std::lock_guard<std::mutex> guard (shared->lock);
        const auto input = shared->pairedInput (outputIndex);

        for (const auto& endpoint : shared->openInputs)
            if (endpoint->index == input)
                receivers.push_back (endpoint);
    }

    // Outside the ports' lock: a callback may open, close or send on ports.
    for (const auto& endpoint : receivers)
        endpoint->deliver (message);
}

void VirtualMidiPorts::disconnectModule()
{
    const std::lock_guard<std::mutex> guard (shared->lock);
    shared->receiver = nullptr;
}

juce::StringArray VirtualMidiPorts::getActivity() const
{
    const std::lock_guard<std::mutex> guard (shared->lock);
    return shared->activity;
}

int VirtualMidiPorts::getOpenInputCount() const
{
    const std::lock_guard<std::mutex> guard (shared->lock);
    return (int) shared->openInputs.size();
}

int VirtualMidiPorts::getOpenOutputCount() const
{
    const std::lock_guard<std::mutex> guard (shared->lock);
    return shared->openOutputs;
}
