#pragma once

#include "support/ChildProgram.h"

#include <memory>

// `wavtransfer module` as its own process on the sequencer, as a user starts it beside the
// program: its ports are published once it says it waits for the host.
class ModuleProcess final
{
public:
    // Starts the module and waits until its ports are published (false from isReady() otherwise).
    // Behind a card (--card): on the real kernel the card is a USB MIDI gadget, and the module
    // answers on the gadget's own raw MIDI device instead (--device); the gadget sets no cable's
    // pace, so --link-rate goes.
    explicit ModuleProcess (const juce::File& flashDump, const juce::StringArray& options = {});

    bool isReady() const noexcept { return ready; }
    ChildProgram& program() noexcept { return *child; }
    juce::String getOutput() const { return child->getOutput(); }

    // Ends the module as Ctrl+C does; its exit code (0 after a clean end).
    int stop();

    // Ends it at once, as a pulled cable or a crash does.
    void kill();

    static inline const juce::String defaultName = "Torvesk Virtual Module";

private:
    std::unique_ptr<ChildProgram> child;
    bool ready = false;
};

// The sequencer stand-in this runner was started under (scripts/with-sequencer.sh).
bool runsOnTheSequencerStandIn();

// The real kernel, in the tests' virtual machine (tests/kernel), with a USB MIDI gadget plugged
// in: TORVESK_GADGET_DEVICE names the raw MIDI device of the gadget's own side, the far end of the
// card that the host sees.
bool runsOnTheRealKernel();
juce::String gadgetDevice();

// Either of the two: a MIDI system with a card named like the module.
inline bool runsOnAMidiSystem() { return runsOnTheSequencerStandIn() || runsOnTheRealKernel(); }
inline const char* const needsAMidiSystem = "run this runner through scripts/with-sequencer.sh, or in the tests' virtual "
                                            "machine (tests/kernel/run-kernel-tests.sh)";
