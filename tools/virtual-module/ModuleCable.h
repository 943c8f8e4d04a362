#pragma once

#include <juce_core/juce_core.h>

// The module's end of a MIDI cable: bytes from the host come off it, the module's answers go down
// it. Behind a card of the tests' stand-in (CardWire) or on a raw MIDI device of this computer
// (RawMidiDeviceCable).
class ModuleCable
{
public:
    virtual ~ModuleCable() = default;

    // Bytes the host sent, as they come off the cable: waits up to timeoutMs for the first one.
    // Returns how many were read, 0 when none came in time, -1 once the cable is gone or shut down.
    virtual int read (juce::uint8* buffer, int capacity, int timeoutMs) = 0;

    // Sends bytes back to the host; false once the cable is gone.
    virtual bool write (const juce::uint8* bytes, std::size_t size) = 0;

    // Makes a read that waits return -1; from any thread.
    virtual void shutDown() = 0;
};
