#pragma once

#include "CableReceiver.h"
#include "ModuleCable.h"
#include "VirtualModule.h"

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

// The software module at the far end of a MIDI cable, as the hardware sits behind the user's
// interface: the host reaches it through a card (its raw MIDI device, or the sequencer's bridge to
// it), every byte at the cable's pace. The module takes whole messages off the cable with its own
// receiver and answers down the same cable.
class CableModule final : private MidiInputPortCallback
{
public:
    using HostMessageObserver = std::function<void (const juce::MidiMessage&)>;
    using LineObserver = std::function<void (const juce::String&)>;

    // observer: each whole message from the host, before the module handles it. dropped: a line
    // for each message the module dropped as malformed. Both on the cable's reading thread. The
    // cable must outlive this object.
    CableModule (VirtualModule& module, ModuleCable& cable, HostMessageObserver observer, LineObserver dropped);

    // Stops reading the cable.
    ~CableModule() override;

    bool isListening() const noexcept { return reader.joinable(); }

    // True once the cable is gone (a device unplugged): nothing more will come off it.
    bool cableIsGone() const noexcept { return gone; }

    // A message under way that gets no byte for this long is cut short: no sender pauses inside a
    // message, the bytes of a cable come back to back.
    static constexpr int quietCableMs = 1000;

private:
    void readCable();

    // The module's answers, on its own thread: down the cable.
    void handleIncomingMidiMessage (MidiInputPort&, const juce::MidiMessage& message) override;

    HostMessageObserver observer;
    LineObserver dropped;
    ModuleCable& cable;
    CableReceiver receiver;
    std::unique_ptr<MidiOutputPort> toModule;
    std::unique_ptr<MidiInputPort> fromModule;
    std::atomic<bool> ending { false };
    std::atomic<bool> gone { false };
    std::thread reader;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CableModule)
};
