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

void PortsToClose::add (std::unique_ptr<MidiOutputPort> port, bool stopBackgroundThreadFirst)
{
    if (port != nullptr)
        outputs.push_back ({ std::move (port), stopBackgroundThreadFirst });
}

void PortsToClose::close()
{
    if (isEmpty())
        return;

    if (waitMs > 0)
        juce::Thread::sleep (waitMs);

    waitMs = 0;

    for (auto& output : outputs)
        if (output.stopBackgroundThreadFirst)
            output.port->stopBackgroundThread();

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
