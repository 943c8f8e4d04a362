#include "PortsToClose.h"

PortsToClose::~PortsToClose()
{
    close();
}

void PortsToClose::add (std::unique_ptr<MidiInputPort> port)
{
    if (port != nullptr)
        inputs.push_back (std::move (port));
}

void PortsToClose::add (std::unique_ptr<MidiSender> port, bool abandonPort)
{
    if (port != nullptr)
        outputs.push_back ({ std::move (port), abandonPort });
}

void PortsToClose::close()
{
    if (isEmpty())
        return;

    if (waitMs > 0)
        juce::Thread::sleep (waitMs);

    waitMs = 0;

    for (auto& output : outputs)
        output.port->stop (output.abandonPort);

    outputs.clear();

    for (auto& input : inputs)
        input->stop();

    auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();

    if (inputs.empty() || messageManager == nullptr || messageManager->isThisTheMessageThread())
    {
        inputs.clear();
        return;
    }

    // Stopped already, so the deferred deletion can no longer call back into anything.
    auto stopped = std::make_shared<std::vector<std::unique_ptr<MidiInputPort>>> (std::move (inputs));
    inputs.clear();
    juce::MessageManager::callAsync ([stopped] { stopped->clear(); });
}
