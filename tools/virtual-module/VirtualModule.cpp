#include "VirtualModule.h"

#include "ModuleWire.h"

namespace
{
using Kind = ModuleDevice::Answer::Kind;

constexpr int busyCode = 2;

std::vector<VirtualPort> portsOrDefault (std::vector<VirtualPort> ports, const juce::String& name)
{
    if (ports.empty())
        ports.push_back (VirtualPort::module (name));

    return ports;
}

// A message that carries the module's header (or another maker's ID) and then the given bytes.
juce::MidiMessage sysEx (juce::uint8 maker, std::initializer_list<juce::uint8> rest)
{
    std::vector<juce::uint8> data { ModuleWire::sysExStart,
                                    ModuleWire::manufacturerId[0], ModuleWire::manufacturerId[1], maker,
                                    ModuleWire::deviceByte };
    data.insert (data.end(), rest);
    return juce::MidiMessage (data.data(), (int) data.size());
}

juce::MidiMessage malformedReply (MalformedReply kind)
{
    constexpr auto ourMaker = ModuleWire::manufacturerId[2];
    constexpr juce::uint8 otherMaker = 0x55;
    constexpr juce::uint8 unknownCommand = 0x07;
    constexpr juce::uint8 code = 0;

    switch (kind)
    {
        case MalformedReply::notSysEx:
            return juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100);
        case MalformedReply::missingCode:
            return sysEx (ourMaker, { ModuleWire::Command::statusReply, ModuleWire::sysExEnd });
        case MalformedReply::wrongHeader:
            return sysEx (otherMaker, { ModuleWire::Command::statusReply, code, ModuleWire::sysExEnd });
        case MalformedReply::otherCommand:
        case MalformedReply::none:
            break;
    }

    return sysEx (ourMaker, { unknownCommand, code, ModuleWire::sysExEnd });
}

bool expectsStatusReply (std::optional<juce::uint8> command)
{
    return command == ModuleWire::Command::dataChunk
        || command == ModuleWire::Command::eraseSector
        || command == ModuleWire::Command::flashCheck;
}
} // namespace

VirtualModule::VirtualModule (VirtualModuleSettings settingsToUse)
    : settings (std::move (settingsToUse)),
      device (settings.flashCheckCode, settings.refusalCode),
      ports (std::make_unique<VirtualMidiPorts> (portsOrDefault (settings.inputs, settings.name),
                                                 portsOrDefault (settings.outputs, settings.name),
                                                 [this] (int index, const juce::MidiMessage& message) { receive (index, message); }))
{
    thread = std::thread ([this] { run(); });
}

VirtualModule::~VirtualModule()
{
    ports->disconnectModule();

    {
        const std::lock_guard<std::mutex> guard (queueLock);
        quitting = true;
    }

    queueChanged.notify_all();
    idleChanged.notify_all();
    thread.join();
}

void VirtualModule::receive (int outputIndex, const juce::MidiMessage& message)
{
    if (settings.recordMessages)
    {
        const std::lock_guard<std::mutex> guard (stateLock);
        received.push_back ({ outputIndex, juce::MemoryBlock (message.getRawData(), (std::size_t) message.getRawDataSize()) });
    }

    {
        const std::lock_guard<std::mutex> guard (queueLock);
        queue.push_back ({ outputIndex, message });
    }

    queueChanged.notify_all();
}

void VirtualModule::run()
{
    for (;;)
    {
        Incoming next;

        {
            std::unique_lock<std::mutex> guard (queueLock);
            queueChanged.wait (guard, [this] { return quitting || ! queue.empty(); });

            if (quitting)
                return;

            next = std::move (queue.front());
            queue.pop_front();
            working = true;
        }

        for (const auto& reply : answer (next.message))
        {
            if (! waitBeforeReply())
                return;

            ports->sendToHost (reply);
        }

        {
            const std::lock_guard<std::mutex> guard (queueLock);
            working = false;
        }

        idleChanged.notify_all();
    }
}

std::vector<juce::MidiMessage> VirtualModule::answer (const juce::MidiMessage& message)
{
    const auto* data = message.getRawData();
    const auto size = (std::size_t) message.getRawDataSize();
    const auto command = ModuleWire::commandOf (data, size);
    const auto commandIndex = command ? messagesPerCommand[*command]++ : -1;
    const auto answeredIndex = expectsStatusReply (command) ? answeredMessages++ : -1;

    const auto selects = [&] (const std::optional<MessageSelector>& selector)
    {
        if (! selector)
            return false;

        if (selector->command)
            return command == selector->command && commandIndex == selector->index;

        return answeredIndex >= 0 && answeredIndex == selector->index;
    };

    if (selects (settings.silentFrom))
        silenced = true;

    if (silenced || (settings.answerOnlyIdentify && command != ModuleWire::Command::identify))
        return {};

    if (selects (settings.failAt))
        return withFaults ({ Kind::statusReply, settings.failureCode });

    const std::lock_guard<std::mutex> guard (stateLock);
    return withFaults (device.handle (data, size));
}

std::vector<juce::MidiMessage> VirtualModule::withFaults (const ModuleDevice::Answer& deviceAnswer) const
{
    std::vector<juce::MidiMessage> replies;

    const auto send = [&] (const juce::MidiMessage& reply)
    {
        if (settings.malformedBeforeEachReply != MalformedReply::none)
            replies.push_back (malformedReply (settings.malformedBeforeEachReply));

        replies.push_back (reply);
    };

    switch (deviceAnswer.kind)
    {
        case Kind::identifyReply:
            for (int i = 0; i < settings.identifyReplies; ++i)
                send (ModuleWire::identifyReply (settings.identifyReplyPort.value_or (deviceAnswer.value)));
            break;

        case Kind::statusReply:
            if (settings.busyBeforeEachReply)
                send (ModuleWire::statusReply (busyCode));

            send (ModuleWire::statusReply (deviceAnswer.value));
            break;

        case Kind::none:
            break;
    }

    return replies;
}

bool VirtualModule::waitBeforeReply()
{
    const auto delay = settings.replyDelay;

    if (delay.count() > 0 && settings.waitBeforeReply)
        settings.waitBeforeReply (delay);

    std::unique_lock<std::mutex> guard (queueLock);

    if (delay.count() > 0 && ! settings.waitBeforeReply)
        queueChanged.wait_for (guard, delay, [this] { return quitting; });

    return ! quitting;
}

bool VirtualModule::waitUntilIdle (std::chrono::milliseconds timeout)
{
    std::unique_lock<std::mutex> guard (queueLock);
    return idleChanged.wait_for (guard, timeout, [this] { return quitting || (queue.empty() && ! working); });
}

std::vector<VirtualModule::ReceivedMessage> VirtualModule::getReceivedMessages() const
{
    const std::lock_guard<std::mutex> guard (stateLock);
    return received;
}

bool VirtualModule::writeReceivedMessages (const juce::File& syxFile) const
{
    const auto messages = getReceivedMessages();

    juce::FileOutputStream out (syxFile);

    if (! out.openedOk() || ! out.setPosition (0) || out.truncate().failed())
        return false;

    for (const auto& message : messages)
        out.write (message.bytes.getData(), message.bytes.getSize());

    out.flush();
    return out.getStatus().wasOk();
}

juce::MemoryBlock VirtualModule::getLoader() const
{
    const std::lock_guard<std::mutex> guard (stateLock);
    return device.getLoader();
}

juce::MemoryBlock VirtualModule::readFlash (juce::uint64 byteAddress, std::size_t numBytes) const
{
    if (! SparseFlash::contains (byteAddress, numBytes))
        return {};

    juce::MemoryBlock bytes (numBytes);
    const std::lock_guard<std::mutex> guard (stateLock);
    device.getFlash().read (byteAddress, static_cast<juce::uint8*> (bytes.getData()), numBytes);
    return bytes;
}

std::vector<int> VirtualModule::getErasedSectors() const
{
    const std::lock_guard<std::mutex> guard (stateLock);
    return device.getErasedSectors();
}

int VirtualModule::getAllocatedSectorCount() const
{
    const std::lock_guard<std::mutex> guard (stateLock);
    return device.getFlash().allocatedSectorCount();
}

juce::StringArray VirtualModule::getProtocolErrors() const
{
    const std::lock_guard<std::mutex> guard (stateLock);
    return device.getProtocolErrors();
}
