#pragma once

#include "CableReceiver.h"
#include "CardWire.h"
#include "VirtualModule.h"

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

// The software module at the far end of a MIDI interface's cable, as the hardware sits behind the
// user's interface: the host reaches it through the card (its raw MIDI device, or the sequencer's
// bridge to it), every byte at the cable's rate. The module takes whole messages off the cable
// with its own receiver and answers down the same cable.
class CardModule final : private MidiInputPortCallback
{
public:
    using HostMessageObserver = std::function<void (const juce::MidiMessage&)>;
    using LineObserver = std::function<void (const juce::String&)>;

    // observer: each whole message from the host, before the module handles it. dropped: a line
    // for each message the module dropped as malformed. Both on the cable's reading thread.
    CardModule (VirtualModule& module, const juce::String& name, int bytesPerSecond,
                HostMessageObserver observer, LineObserver dropped);

    // Stops reading the cable, then unplugs the card.
    ~CardModule() override;

    bool isPlugged() const noexcept { return reader.joinable(); }
    const juce::String& getProblem() const noexcept { return wire.getProblem(); }
    int getCardNumber() const noexcept { return wire.getCardNumber(); }

    // A message under way that gets no byte for this long is cut short: no sender pauses inside a
    // message, the bytes of a cable come back to back.
    static constexpr int quietCableMs = 1000;

private:
    void readCable();

    // The module's answers, on its own thread: down the cable.
    void handleIncomingMidiMessage (MidiInputPort&, const juce::MidiMessage& message) override;

    HostMessageObserver observer;
    LineObserver dropped;
    CardWire wire;
    CableReceiver receiver;
    std::unique_ptr<MidiOutputPort> toModule;
    std::unique_ptr<MidiInputPort> fromModule;
    std::atomic<bool> ending { false };
    std::thread reader;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CardModule)
};
