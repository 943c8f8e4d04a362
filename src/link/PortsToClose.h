#pragma once

#include "ports/MidiSender.h"

#include <memory>
#include <vector>

// Ports taken out of the link under its lock, to be closed once the lock is released. Stopping an
// input waits for its running callback, and that callback may be waiting for the link's lock: so
// ports are never stopped while the lock is held. Whatever is still here when this object goes
// out of scope is closed then; declare it before the lock guard, so that it outlives the guard.
class PortsToClose final
{
public:
    PortsToClose() = default;
    ~PortsToClose();

    void add (std::unique_ptr<MidiInputPort> port);

    // abandonPort: used when the module stopped responding, so that nothing still queued for it
    // goes out while the port closes. Every sender's queue is dropped on closing.
    void add (std::unique_ptr<MidiSender> port, bool abandonPort = false);

    // A pause before anything is closed.
    void waitBeforeClosing (int milliseconds) noexcept { waitMs = milliseconds; }

    bool isEmpty() const noexcept { return inputs.empty() && outputs.empty(); }

    // Stops and deletes the outputs (a send under way is cut short), then stops and deletes the
    // inputs. Not under the link's lock.
    //
    // An input closed on its own MIDI thread (the module's reply that made the link give up) is
    // stopped there, so that no further message reaches the link, and deleted on the message
    // thread: a driver may not be able to take its port down from inside the port's own callback.
    void close();

private:
    struct Output
    {
        std::unique_ptr<MidiSender> port;
        bool abandonPort = false;
    };

    std::vector<std::unique_ptr<MidiInputPort>> inputs;
    std::vector<Output> outputs;
    int waitMs = 0;

    JUCE_DECLARE_NON_COPYABLE (PortsToClose)
};
