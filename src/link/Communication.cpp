#include "Communication.h"

#include "CustomMessage.h"
#include "LinkStatus.h"
#include "ModulePortName.h"
#include "ModuleReply.h"
#include "PortsToClose.h"
#include "ProgramJob.h"

#include "common/RegularFile.h"

#include <limits>

namespace
{
using Guard = std::lock_guard<std::mutex>;

// The flash is paged in 128 KiB; a page is 0x10000 words.
constexpr juce::int64 kPageBytes = 0x20000;
constexpr juce::int64 kPageWords = 0x10000;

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

// The whole file, or false when it cannot be opened or read. A file too large for the transfer's
// 32-bit counts cannot be programmed either.
bool readWholeFile (const juce::String& path, juce::MemoryBlock& destination)
{
    if (path.isEmpty())
        return false;

    // Only a regular file: a device such as /dev/zero would be read without end.
    const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (path);
    return RegularFile::readWhole (file, std::numeric_limits<int>::max(), destination);
}
} // namespace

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

//==============================================================================
void communication::scanPorts()
{
    const auto inputs = ports.listInputs();
    const auto outputs = ports.listOutputs();

    {
        PortsToClose closing;
        const Guard guard (lock);
        connected = false;
        inputCount = inputs.size();
        outputCount = outputs.size();
        takeOutModulePorts (closing, false);
        takeOutListedPorts (closing);
    }

    // Opened outside the lock: the first opening is stopped again, and stopping waits for a
    // callback that may be waiting for the lock. A reply that reaches one of these ports before
    // they are listed is not from this search and is ignored.
    std::vector<std::unique_ptr<MidiInputPort>> opened ((std::size_t) inputs.size());

    for (int i = 0; i < inputs.size(); ++i)
    {
        if (! isModulePortName (inputs.getReference (i).name))
            continue;

        if (auto first = ports.openInput (i, *this))
        {
            first->start();
            first->stop();
            first.reset();

            if (auto second = ports.openInput (i, *this))
            {
                second->start();
                opened[(std::size_t) i] = std::move (second);
            }
        }
    }

    // The outputs too are opened before the lock is taken: JUCE creates a port under the lock
    // that its input thread holds while it delivers a message, and that delivery may be waiting
    // for the link's lock.
    std::vector<std::unique_ptr<MidiOutputPort>> openedOutputs ((std::size_t) outputs.size());
    juce::String firstModuleOutputName;

    for (int i = 0; i < outputs.size(); ++i)
    {
        const auto& info = outputs.getReference (i);

        if (! isModulePortName (info.name))
            continue;

        openedOutputs[(std::size_t) i] = ports.openOutput (info.identifier);

        if (firstModuleOutputName.isEmpty())
            firstModuleOutputName = info.name;
    }

    const Guard guard (lock);
    inputList = std::move (opened);
    outputList = std::move (openedOutputs);

    if (deviceName.isEmpty())
        deviceName = firstModuleOutputName;

    for (int slot = 0; slot < (int) outputList.size(); ++slot)
    {
        auto& port = outputList[(std::size_t) slot];

        // A slot number above 127 cannot travel in a data byte: that port gets no Identify.
        const auto length = SysEx::writeIdentify (messageBuffer.data(), messageBuffer.size(), slot);

        if (port != nullptr && length > 0)
            port->sendMessageNow (juce::MidiMessage (messageBuffer.data(), (int) length));
    }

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

//==============================================================================
void communication::timerCallback()
{
    bool searchAgain = false;
    bool runNextCommand = false;

    {
        PortsToClose closing;
        const Guard guard (lock);

        // A tick already on its way when a reply stopped the timer belongs to a period that ended.
        if (! isTimerRunning())
            return;

        if (! connected)
        {
            stopTimer();
            closeOtherPortsLocked (closing);

            if (scanAttempts >= timing.searchesBeforeGivingUp)
            {
                postStatus (LinkStatus::noModuleFound);
                scanAttempts = 0;
                identityReplies = 0;
            }
            else
            {
                postStatus (LinkStatus::searching);
                searchAgain = true;
                ++scanAttempts;
            }
        }
        else if (step == idle)
        {
            stopTimer();
            closeOtherPortsLocked (closing);
            runNextCommand = owner.getNumCommands() > 0;
            searchAgain = ! runNextCommand;
        }
        else if (++replyTicks > timing.replyTicksAllowed)
        {
            step = idle;
            onStepReply (ReplyCode::failure, closing);
        }
    }

    // Outside the lock, which the search and the job's steps take themselves.
    if (searchAgain)
        scanPorts();

    if (runNextCommand)
        owner.runNextCommand();
}

void communication::restartTimer (int periodMs)
{
    stopTimer();
    startTimer (periodMs);
}

//==============================================================================
void communication::handleIncomingMidiMessage (MidiInputPort& source, const juce::MidiMessage& message)
{
    const auto reply = recogniseReply (message);

    if (reply.kind == ModuleReply::Kind::ignored)
        return;

    PortsToClose closing;
    const Guard guard (lock);

    // A port that was closed, or opened by a search still under way, speaks for no module.
    if (! holdsInput (source))
        return;

    if (reply.kind == ModuleReply::Kind::identifyReply)
        acceptIdentifyReply (source, reply.value, closing);
    else
        handleStatusReply (reply.value, closing);
}

void communication::acceptIdentifyReply (MidiInputPort& source, int portNumber, PortsToClose& closing)
{
    moduleInput = &source;

    if (portNumber < outputCount)
        moduleOutput = outputList[(std::size_t) portNumber].get();

    ++identityReplies;

    if (identityReplies == 1)
    {
        scanAttempts = 0;
        postStatus (LinkStatus::connected);
        connected = true;
        identityReplies = 0;
    }
    else if (identityReplies > 1)
    {
        // The count returns to 0 after every accepted reply, so a second module is not told
        // apart this way; the reaction is kept for the day the count spans a whole search.
        postStatus (LinkStatus::moreThanOneModule);
        moduleInput = nullptr;
        moduleOutput = nullptr;
        identityReplies = 0;
        closeOtherPortsLocked (closing);
    }
}

void communication::handleStatusReply (int code, PortsToClose& closing)
{
    replyTicks = 0;

    if (code != ReplyCode::success)
    {
        // The module refused or gave up on the chunk in flight: the transfer is over, so that the
        // next success (the answer to the step that follows) is not taken for a chunk's. A busy
        // reply is followed by the chunk's final reply and leaves the transfer as it is.
        if (code != ReplyCode::busy)
            block.end();

        onStepReply (code, closing);
        return;
    }

    if (! block.isActive())
    {
        onStepReply (code, closing);
        return;
    }

    const auto moreToSend = block.acknowledgeChunk();
    postStatus (LinkStatus::transferProgress, block.getPosition(), block.getTotal());

    if (moreToSend)
    {
        if (step != idle)
            sendNextChunk();

        return;
    }

    postStatus (LinkStatus::blockComplete);
    onStepReply (code, closing);
}

void communication::onStepReply (int code, PortsToClose& closing)
{
    if (code == ReplyCode::busy)
    {
        stopTimer();
        return;
    }

    if (code == ReplyCode::failure)
    {
        closeAfterNoResponse (closing);
        return;
    }

    switch (step)
    {
        case loaderStep:
            loaderCopy.reset();
            postStatus (LinkStatus::loaderAcknowledged);
            postStatus (LinkStatus::stepFinished);
            break;

        case flashCheckStep:
            if (code == ReplyCode::success)
            {
                postStatus (LinkStatus::flashCheckPassed);
                postStatus (LinkStatus::stepFinished);
            }
            else
            {
                failStep (LinkStatus::flashCheckFailed);
            }
            break;

        case eraseStep:
            if (eraseNextSector() || step != eraseStep)
                break;

            step = writeStep;
            postStatus (LinkStatus::writingBegins);
            sendBlock (static_cast<const juce::uint8*> (imageFile.getData()) + fileOffset,
                       baseAddress, (int) writeLength, true);
            break;

        case writeStep:
            postStatus (LinkStatus::writeFinished);
            postStatus (LinkStatus::stepFinished);
            stopTimer();
            step = idle;
            break;

        default:
            break;
    }
}

void communication::closeAfterNoResponse (PortsToClose& closing)
{
    postStatus (LinkStatus::noResponse);
    stopTimer();

    closing.waitBeforeClosing (timing.closingWaitMs);
    takeOutModulePorts (closing, true);

    block.end();
    imageFile.reset();
    loaderCopy.reset();

    // The step is over: a later search that connects again must not count it towards a second
    // timeout.
    step = idle;
}

void communication::failStep (int status)
{
    postStatus (status);
    stopTimer();
    block.end();

    // A failed step ends the job; left active, it would count the watchdog's ticks after the next
    // search towards a timeout and a status 41 for a step nobody runs.
    step = idle;
}

//==============================================================================
void communication::postStatus (int status, int value1, int value2)
{
    listener.postMessage (new CCustomMessage (status, value1, value2));
}

juce::String communication::getDeviceName() const
{
    const Guard guard (lock);
    return deviceName;
}

LinkState communication::getState() const
{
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
    state.moduleInputIdentifier = moduleInput != nullptr ? moduleInput->getDeviceInfo().identifier : juce::String();
    state.moduleOutputIdentifier = moduleOutput != nullptr ? moduleOutput->getDeviceInfo().identifier : juce::String();
    state.loaderHeld = loaderCopy.getSize() > 0;
    state.imageHeld = imageFile.getSize() > 0;
    state.blockActive = block.isActive();
    state.sectorCount = (int) sectorTable.size();
    state.eraseRangeBytes = eraseEndAddress - baseAddress;
    return state;
}

//==============================================================================
bool communication::sendToModule (std::size_t length)
{
    jassert (length > 0);

    if (moduleOutput == nullptr)
    {
        failStep (LinkStatus::noOutputPort);
        return false;
    }

    moduleOutput->sendMessageNow (juce::MidiMessage (messageBuffer.data(), (int) length));
    return true;
}

bool communication::sendBlock (const juce::uint8* data, juce::int64 byteAddress, int length, bool toFlash)
{
    if (moduleOutput == nullptr)
    {
        failStep (LinkStatus::noOutputPort);
        return false;
    }

    const auto beginLength = toFlash
        ? SysEx::writeBeginFlashWrite (messageBuffer.data(), messageBuffer.size(),
                                       SysEx::wordAddressOfByte ((juce::uint32) byteAddress))
        : SysEx::writeBeginLoader (messageBuffer.data(), messageBuffer.size());

    sendToModule (beginLength);

    // The first chunk follows the begin message at once; the module does not answer the latter.
    block.start (data, length);
    return sendNextChunk();
}

bool communication::sendNextChunk()
{
    const auto length = SysEx::writeDataChunk (messageBuffer.data(), messageBuffer.size(), block.getChunk());
    replyTicks = 0;
    return sendToModule (length);
}

//==============================================================================
void communication::sendLoader (const void* data, int length)
{
    const Guard guard (lock);

    // The transfer, if any, reads the copy that is replaced here.
    block.end();
    sectorTable.clear();

    if (data != nullptr && length > 0)
        loaderCopy.replaceAll (data, (std::size_t) length);
    else
        loaderCopy.reset();

    sectorTable = readSectorTable (loaderCopy.getData(), loaderCopy.getSize());

    if (sectorTable.empty())
    {
        postStatus (LinkStatus::emptySectorMap);
        loaderCopy.reset();
        return;
    }

    step = loaderStep;
    sendBlock (static_cast<const juce::uint8*> (loaderCopy.getData()), 0, (int) loaderCopy.getSize(), false);

    if (connected)
        postStatus (LinkStatus::loaderStarted);
}

void communication::sendFlashCheck (int argument)
{
    const Guard guard (lock);

    if (moduleOutput == nullptr)
    {
        failStep (LinkStatus::noOutputPort);
        return;
    }

    step = flashCheckStep;
    sendToModule (SysEx::writeFlashCheck (messageBuffer.data(), messageBuffer.size(), argument));
    replyTicks = 0;
}

void communication::startWrite (const juce::String& path, int page, int fileOffsetWords, int flashOffsetWords, int lengthWords)
{
    // Read before the lock is taken: the module's replies need not wait for the disk.
    juce::MemoryBlock loaded;
    const auto opened = readWholeFile (path, loaded);

    const Guard guard (lock);
    block.end();
    imageFile.reset();

    if (! opened)
    {
        failStep (LinkStatus::cannotOpenImage);
        return;
    }

    imageFile.swapWith (loaded);
    step = eraseStep;
    restartTimer (timing.replyPeriodMs);

    flashPage = page;
    fileOffset = (juce::int64) fileOffsetWords * 2;
    flashOffset = (juce::int64) flashOffsetWords * 2;
    requestedLength = (juce::int64) lengthWords * 2;
    baseAddress = flashPage * kPageBytes + flashOffset;

    planWrite();
}

void communication::planWrite()
{
    const auto plan = planWriteRange (sectorTable, { flashOffset, baseAddress, fileOffset,
                                                     (juce::int64) imageFile.getSize(), requestedLength });

    if (plan.result == WritePlan::Result::notSectorStart)
    {
        failStep (LinkStatus::notSectorStart);
        return;
    }

    firstSector = plan.firstSector;
    endSector = plan.endSector;
    eraseEndAddress = plan.endAddress;
    writeLength = plan.writeLength;

    if (plan.lengthBeyondFile)
        postStatus (LinkStatus::lengthBeyondFile);

    if (plan.rangeShortened)
        postStatus (LinkStatus::rangeShortened);

    if (plan.writeLengthChanged)
        postStatus (LinkStatus::writeLengthChanged, (int) writeLength);

    if (plan.result == WritePlan::Result::nothingToErase)
    {
        failStep (LinkStatus::nothingToErase);
        return;
    }

    nextSector = firstSector;
    postStatus (LinkStatus::erasingBegins);
    eraseNextSector();
}

bool communication::eraseNextSector()
{
    if (nextSector == endSector)
    {
        postStatus (LinkStatus::allErased);
        return false;
    }

    postStatus (LinkStatus::eraseProgress, nextSector - firstSector, endSector - firstSector);

    const auto word = flashPage * kPageWords + sectorTable[(std::size_t) nextSector].start / 2;

    if (! sendToModule (SysEx::writeEraseSector (messageBuffer.data(), messageBuffer.size(), (juce::uint32) word)))
        return false;

    ++nextSector;
    replyTicks = 0;
    restartTimer (timing.replyPeriodMs);
    return true;
}
