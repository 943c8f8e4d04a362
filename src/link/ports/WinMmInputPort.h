#pragma once

#include "CallbackGate.h"
#include "MidiPorts.h"

#include "compat/JuceChecked.h"

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

// A WinMM MIDI input, read on a thread of its own (CALLBACK_THREAD) instead of in the driver's
// callback, used in place of JUCE's on Windows.
//
// JUCE's Windows input (7.0.5, and 8.0.6 as read) hands every buffer the driver has marked done back to the driver
// after each message it delivers, also buffers whose MIM_LONGDATA it has not delivered yet; the
// next SysEx message then arrives with no bytes and is dropped. Wine's driver marks a buffer done
// on its input thread and calls back on another, so a reply that follows the last one closely is
// lost: the module's answer to a chunk, and the write ends with "Device no response". (WinMM also
// allows no midiInAddBuffer inside its callback, which JUCE calls there.) Here each buffer goes
// back to the driver only once its own bytes have been taken, on our thread.
static_assert (compat::isCheckedJuce (0x070005),
               "WinMmInputPort was checked against JUCE 7.0.5 only (JUCE 8 does not build with MinGW): "
               "read this JUCE's juce_audio_devices/native/juce_Midi_windows.cpp (MidiInCollector: "
               "handleMessage, handleSysEx and when its buffers go back to the driver), run the test "
               "midi_road_under_wine (its burst of 20 answers), then add the version here");

class WinMmInputPort final : public MidiInputPort
{
public:
    // The device at this index of WinMM's inputs; nullptr when it cannot be opened.
    static std::unique_ptr<WinMmInputPort> open (unsigned int deviceIndex, const juce::MidiDeviceInfo& info,
                                                 MidiInputPortCallback& callback);

    // Not from the port's own callback (the link deletes ports on the message thread).
    ~WinMmInputPort() override;

    juce::MidiDeviceInfo getDeviceInfo() const override { return info; }
    void start() override;
    void stop() override;

private:
    struct Device;

    WinMmInputPort (const juce::MidiDeviceInfo& info, MidiInputPortCallback& callback);

    void run();
    void deliver (const juce::uint8* bytes, int size);
    void takeShortMessage (unsigned long message);
    void takeBuffer (void* header);

    const juce::MidiDeviceInfo info;
    MidiInputPortCallback& callback;
    CallbackGate gate;
    std::unique_ptr<Device> device;

    // A SysEx message may come in several buffers.
    std::vector<juce::uint8> sysEx;
    bool deviceStarted = false;
    std::atomic<bool> closing { false };

    std::thread thread;
    std::atomic<unsigned long> threadId { 0 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WinMmInputPort)
};
