#pragma once

#include "support/ChildProgram.h"

#include <memory>

// `wavtransfer module` as its own process on the sequencer, as a user starts it beside the
// program: its ports are published once it says it waits for the host.
class ModuleProcess final
{
public:
    // Starts the module and waits until its ports are published (false from isReady() otherwise).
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
