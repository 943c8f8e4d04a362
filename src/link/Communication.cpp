/*
 * Creates and tears down the link to the module, posts its progress to a listener and hands out
 * copies of its state. The accessors and the destructor take the same lock, so a caller sees no
 * half-made change and keeps a value that later steps cannot alter. Teardown collects the ports
 * under the lock, closes them after releasing it, and stops the timer last.
 */
#include "Communication.h"

#include "CustomMessage.h"
#include "PortsToClose.h"

communication::communication (ProgramJob& ownerToUse, MidiPorts& portsToUse, juce::MessageListener& listenerToUse, LinkTiming timingToUse)
    : owner (ownerToUse),
      ports (portsToUse),
      listener (listenerToUse),
      listenerReference (&listenerToUse),
      timing (timingToUse)
{
}

communication::~communication()
{
    {
        // Declared outside the guard's scope, so it is destroyed after the lock is released: a
        // MIDI callback waiting for the lock cannot hold up the closing of the ports.
        PortsToClose closing;

        {
            const Guard guard (lock);

            if (step == idle)
            {
                stopTimer();
                closeOtherPortsLocked (closing);
            }

            takeOutModulePorts (closing, false);
            takeOutListedPorts (closing);
        }
    }

    // Every port is closed: no reply can start the timer again.
    stopTimer();
}

void communication::postStatus (int status, int value1, int value2)
{
    // The message queue takes ownership of the new message and delivers it later on the message
    // thread, so it must not be deleted here.
    listener.postMessage (new CCustomMessage (status, value1, value2));
}

juce::String communication::getDeviceName() const
{
    const Guard guard (lock);
    // The returned copy is made before the guard releases the lock.
    return deviceName;
}

juce::String communication::getOutputRefusal() const
{
    const Guard guard (lock);
    return outputRefusal;
}

juce::String communication::getOutputNote() const
{
    const Guard guard (lock);
    return outputNote;
}

juce::String communication::getInputRefusal() const
{
    const Guard guard (lock);
    return inputRefusal;
}

LinkState communication::getState() const
{
    // One guard spans the whole snapshot, so its fields belong to the same moment.
    const Guard guard (lock);
    LinkState state;
    state.connected = connected;
    state.step = step;
    state.scanAttempts = scanAttempts;
    state.inputCount = inputCount;
    state.outputCount = outputCount;
    state.timerRunning = isTimerRunning();
    state.hasModuleInput = moduleInput != nullptr;
    state.hasModuleOutput = moduleOutput != nullptr;
    state.outputSending = moduleOutput != nullptr && moduleOutput->isSending();
    state.identifiedPortNumber = identifiedPortNumber;
    state.portsOfModulesThatAnswered = portsOfModulesThatAnswered;
    state.outputsListedWhenIdentified = outputsListedWhenIdentified;
    state.outputsOfLastSearch = outputsOfLastSearch;
    state.outputsSearchedLast = outputsSearchedLast;
    state.moduleInputIdentifier = moduleInput != nullptr ? moduleInput->getDeviceInfo().identifier : juce::String();
    state.moduleOutputIdentifier = moduleOutput != nullptr ? moduleOutput->getDeviceInfo().identifier : juce::String();
    // Judged by size: an allocated but empty block counts as not held.
    state.loaderHeld = loaderCopy.getSize() > 0;
    state.imageHeld = imageFile.getSize() > 0;
    state.blockActive = block.isActive();
    state.sectorCount = (int) sectorTable.size();
    state.eraseRangeBytes = eraseEndAddress - baseAddress;
    state.replyOutstanding = replyWatch.isReplyDue();
    state.lastFailure = lastFailure;
    return state;
}
