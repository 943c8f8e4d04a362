#include "VirtualModule.h"

#include "ModuleWire.h"

#include <algorithm>

namespace
{
using Kind = ModuleDevice::Answer::Kind;

constexpr int busyCode = 2;

// A busy answer is followed by the normal one after this long.
constexpr std::chrono::milliseconds busyFor { 100 };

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

// The answer to a message the module leaves undone: of the kind it would have had, code 0.
ModuleDevice::Answer answerLeftUndone (std::optional<juce::uint8> command)
{
    using Answer = ModuleDevice::Answer;

    if (command == ModuleWire::Command::identify)
        return { Kind::identifyReply, 0 };

    if (command == ModuleWire::Command::dataChunk
        || command == ModuleWire::Command::eraseSector
        || command == ModuleWire::Command::flashCheck)
        return { Kind::statusReply, 0 };

    return Answer {};
}

// Whether the module carries a message out despite the faults that strike it: not when it stays
// silent about it or answers something other than success.
bool carriesOut (const std::vector<ModuleFault>& faults)
{
    return std::none_of (faults.begin(), faults.end(), [] (const ModuleFault& fault)
    {
        return fault.what == ModuleFault::What::silent
            || fault.what == ModuleFault::What::busySilent
            || (fault.what == ModuleFault::What::code && fault.value != 0);
    });
}

bool has (const std::vector<ModuleFault>& faults, ModuleFault::What what)
{
    return std::any_of (faults.begin(), faults.end(), [what] (const ModuleFault& fault) { return fault.what == what; });
}
} // namespace

VirtualModule::VirtualModule (VirtualModuleSettings settingsToUse)
    : settings (std::move (settingsToUse)),
      device (settings.flashCheckCode, settings.refusalCode),
      faultSchedule (settings.faults),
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
            if (! waitBeforeReply (reply.wait))
                return;

            ports->sendToHost (reply.message, next.outputIndex);
        }

        {
            const std::lock_guard<std::mutex> guard (queueLock);
            working = false;
        }

        idleChanged.notify_all();
    }
}

std::vector<VirtualModule::TimedReply> VirtualModule::answer (const juce::MidiMessage& message)
{
    const auto* data = message.getRawData();
    const auto size = (std::size_t) message.getRawDataSize();
    const auto command = ModuleWire::commandOf (data, size);
    const auto faults = faultSchedule.strike (command);

    if (settings.answerOnlyIdentify && command != ModuleWire::Command::identify)
        return {};

    if (! carriesOut (faults))
        return withFaults (answerLeftUndone (command), faults);

    const std::lock_guard<std::mutex> guard (stateLock);
    return withFaults (device.handle (data, size), faults);
}

std::vector<VirtualModule::TimedReply> VirtualModule::withFaults (ModuleDevice::Answer deviceAnswer,
                                                                  const std::vector<ModuleFault>& faults) const
{
    using What = ModuleFault::What;
    std::vector<TimedReply> replies;

    if (deviceAnswer.kind == Kind::none || has (faults, What::silent))
        return replies;

    const auto isIdentify = deviceAnswer.kind == Kind::identifyReply;

    if (isIdentify && settings.identifyReplyPort)
        deviceAnswer.value = *settings.identifyReplyPort;

    auto finalWait = std::chrono::milliseconds (0);
    auto copies = 1;

    for (const auto& fault : faults)
    {
        if (fault.what == What::code)   deviceAnswer.value = fault.value;
        if (fault.what == What::late)   finalWait += std::chrono::milliseconds (fault.value);
        if (fault.what == What::twice)  copies = 2;
    }

    const auto send = [&] (const juce::MidiMessage& reply, std::chrono::milliseconds wait)
    {
        if (settings.malformedBeforeEachReply != MalformedReply::none)
        {
            replies.push_back ({ wait, malformedReply (settings.malformedBeforeEachReply) });
            wait = {};
        }

        replies.push_back ({ wait, reply });
    };

    const auto finalReply = isIdentify ? ModuleWire::identifyReply (deviceAnswer.value)
                                       : ModuleWire::statusReply (deviceAnswer.value);

    if (isIdentify)
        copies *= settings.identifyReplies;

    if (has (faults, What::busy) || has (faults, What::busySilent) || (settings.busyBeforeEachReply && ! isIdentify))
        send (ModuleWire::statusReply (busyCode), {});

    if (has (faults, What::busySilent))
        return replies;

    if (has (faults, What::busy))
        finalWait += busyFor;

    for (int i = 0; i < copies; ++i)
        send (finalReply, i == 0 ? finalWait : std::chrono::milliseconds (0));

    return replies;
}

bool VirtualModule::waitBeforeReply (std::chrono::milliseconds extraWait)
{
    const auto delay = settings.replyDelay + extraWait;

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

juce::uint64 VirtualModule::getErasedEnd() const
{
    const std::lock_guard<std::mutex> guard (stateLock);
    juce::uint64 end = 0;

    for (const auto sector : device.getErasedSectors())
        end = std::max (end, device.getLayout().getSectorStart (sector) + device.getLayout().getSectorSize (sector));

    return end;
}

juce::StringArray VirtualModule::getProtocolErrors() const
{
    const std::lock_guard<std::mutex> guard (stateLock);
    return device.getProtocolErrors();
}

VirtualModule::KeptFlash VirtualModule::keepFlashIn (const juce::File& file)
{
    const std::lock_guard<std::mutex> guard (stateLock);
    jassert (flashFile == nullptr && received.empty());

    auto opened = FlashFile::open (file, device.getFlashToKeep());
    flashFile = std::move (opened.file);
    return { opened.problem, opened.summary };
}

bool VirtualModule::flashFileFailed() const
{
    const std::lock_guard<std::mutex> guard (stateLock);
    return flashFile != nullptr && flashFile->hasFailed();
}
