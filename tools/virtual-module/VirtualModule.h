#pragma once

#include "FaultSchedule.h"
#include "FlashFile.h"
#include "ModuleDevice.h"
#include "VirtualMidiPorts.h"
#include "VirtualModuleSettings.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

// The software module: a sound module that speaks the device side of the protocol, plugged into a
// computer of its own MIDI ports. Hand getPorts() to the link in place of the computer's ports.
//
// Messages sent to the module's output ports are recorded at once, in order, and carried out one
// after the other on the module's own thread, which also delivers the replies to the host's
// input callbacks, as a MIDI driver's thread would: on the module's input that pairs with the
// output the message came in on. The settings make it misbehave on purpose; the module carries
// out its faults itself, so they act the same behind any ports.
class VirtualModule final
{
public:
    explicit VirtualModule (VirtualModuleSettings settings = {});

    // Stops the module's thread, also in the middle of a reply delay. Not from a reply callback.
    ~VirtualModule();

    VirtualMidiPorts& getPorts() noexcept { return *ports; }

    // Blocks until every message received so far has been handled and its replies delivered,
    // including the messages the host sent from those replies' callbacks. False when that takes
    // longer than the timeout. Not from a reply callback.
    bool waitUntilIdle (std::chrono::milliseconds timeout = std::chrono::seconds (30));

    struct ReceivedMessage
    {
        int outputIndex = 0;       // the output port the host sent it on
        juce::MemoryBlock bytes;
    };

    // Every message the host sent to the module, in order.
    std::vector<ReceivedMessage> getReceivedMessages() const;

    // Writes the received messages one after the other, as a .syx file.
    bool writeReceivedMessages (const juce::File& syxFile) const;

    // The chunks received since the last BeginLoader.
    juce::MemoryBlock getLoader() const;

    // Flash bytes from a byte address on (bytes not erased since the module started hold earlier
    // content); empty when the range leaves what the protocol can address.
    juce::MemoryBlock readFlash (juce::uint64 byteAddress, std::size_t numBytes) const;

    // The sectors erased, in order, numbered as the loader's sector map counts them.
    std::vector<int> getErasedSectors() const;

    // The byte after the end of the highest sector erased; 0 when none was.
    juce::uint64 getErasedEnd() const;

    // What the module refused or could not read, one description each.
    juce::StringArray getProtocolErrors() const;

    // Keeps the flash in a file, as a chip keeps it over a power cycle: loads what the file holds
    // and writes each later change through to it (FlashFile). Before the module receives anything.
    // The problem is empty when the file can be used; the summary says what it brought.
    struct KeptFlash
    {
        juce::String problem;
        juce::String summary;
    };

    KeptFlash keepFlashIn (const juce::File& file);

    // Whether a change of the flash could not be written to its file.
    bool flashFileFailed() const;

private:
    struct Incoming
    {
        int outputIndex = 0;
        juce::MidiMessage message;
    };

    const VirtualModuleSettings settings;

    mutable std::mutex stateLock;  // the device, its flash's file and the records

    // Declared before the device, whose flash writes through to it, so that it goes after it.
    std::unique_ptr<FlashFile> flashFile;
    ModuleDevice device;
    std::vector<ReceivedMessage> received;

    // Which faults strike which message; the module's thread alone uses it.
    FaultSchedule faultSchedule;

    std::mutex queueLock;  // the queue and the thread's state
    std::condition_variable queueChanged;
    std::condition_variable idleChanged;
    std::deque<Incoming> queue;
    bool working = false;
    bool quitting = false;

    std::unique_ptr<VirtualMidiPorts> ports;
    std::thread thread;

    // One reply and how long the module waits before it, beyond the reply delay.
    struct TimedReply
    {
        std::chrono::milliseconds wait { 0 };
        juce::MidiMessage message;
    };

    void receive (int outputIndex, const juce::MidiMessage& message);
    void run();
    std::vector<TimedReply> answer (const juce::MidiMessage& message);
    std::vector<TimedReply> withFaults (ModuleDevice::Answer answer, const std::vector<ModuleFault>& faults) const;
    bool waitBeforeReply (std::chrono::milliseconds extraWait);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VirtualModule)
};
