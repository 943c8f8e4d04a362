#pragma once

#include "ModuleCable.h"

#include <memory>

// The module on a raw MIDI device of this computer ("hw:C,D,S"): the far end of a USB gadget's
// MIDI function, or one interface of a loopback cable between two, so that a user with two MIDI
// interfaces can check a real cable. Linux only; one file per platform.
class RawMidiDeviceCable final : public ModuleCable
{
public:
    // Opens the device for input and output; check isOpen(), getProblem() says why not.
    explicit RawMidiDeviceCable (const juce::String& device);

    ~RawMidiDeviceCable() override;

    bool isOpen() const noexcept;
    const juce::String& getProblem() const noexcept { return problem; }

    // The size of the input buffer the device granted: what may arrive while nobody reads.
    std::size_t getInputBufferSize() const noexcept { return inputBufferSize; }

    int read (juce::uint8* buffer, int capacity, int timeoutMs) override;
    bool write (const juce::uint8* bytes, std::size_t size) override;
    void shutDown() override;

    // Tells whether a device name has the form hw:C,D,S (or hw:C,D, hw:C), with numbers.
    static bool isDeviceName (const juce::String& device);

private:
    struct Handles;
    std::unique_ptr<Handles> handles;
    juce::String problem;
    std::size_t inputBufferSize = 0;

    JUCE_DECLARE_NON_COPYABLE (RawMidiDeviceCable)
};
