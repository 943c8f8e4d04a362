#pragma once

#include "ModuleCable.h"

// The far end of a MIDI interface's cable, where the hardware module sits. Only the tests' stand-in
// for the kernel's sound system can plug a card in with our software module behind it: on a real
// computer the card is the user's interface and the module is the hardware. One file per platform;
// this one only asks whether such a stand-in is there.
class CardWire final : public ModuleCable
{
public:
    // Plugs a card named `name` in, whose cable carries bytesPerSecond in each direction. Check
    // isPlugged(); getProblem() says why not.
    CardWire (const juce::String& name, int bytesPerSecond);

    // Unplugs the card.
    ~CardWire() override;

    bool isPlugged() const noexcept { return descriptor >= 0; }
    const juce::String& getProblem() const noexcept { return problem; }
    int getCardNumber() const noexcept { return cardNumber; }

    // Bytes the host sent, as they come off the cable: waits up to timeoutMs for the first one.
    // Returns how many were read, 0 when none came in time, -1 once the card is gone or closed.
    int read (juce::uint8* buffer, int capacity, int timeoutMs) override;

    // Sends bytes back to the host down the cable; false once the card is gone.
    bool write (const juce::uint8* bytes, std::size_t size) override;

    // Makes a read that waits return -1; from any thread.
    void shutDown() override;

private:
    int descriptor = -1;
    int cardNumber = -1;
    juce::String problem;

    JUCE_DECLARE_NON_COPYABLE (CardWire)
};
