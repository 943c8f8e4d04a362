#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <vector>

// How the module's controller takes messages off its MIDI cable, byte by byte: a SysEx message
// is whatever lies between 0xF0 and 0xF7. A message that is cut short (a status byte, a new 0xF0
// or silence before its 0xF7) is dropped, and said so, with the bytes it had; real-time bytes
// (0xF8 and above) may come between any two bytes and are passed over, as the MIDI standard
// allows; anything outside a SysEx message is not the module's business.
class CableReceiver final
{
public:
    enum class DropReason
    {
        newStartBeforeEnd,   // a 0xF0 before the 0xF7
        statusByteInside,    // another status byte before the 0xF7
        cableWentQuiet,      // no byte for a while, and no 0xF7
        tooLong              // longer than any message of the protocol
    };

    using MessageHandler = std::function<void (const juce::uint8* message, std::size_t size)>;
    using DropHandler = std::function<void (DropReason reason, std::size_t bytesReceived)>;

    CableReceiver (MessageHandler onMessage, DropHandler onDrop);

    void receive (const juce::uint8* bytes, std::size_t size);

    // The cable has been quiet for a while: a message under way will not be finished.
    void cableWentQuiet();

    bool isInsideMessage() const noexcept { return inside; }

    static juce::String describe (DropReason reason);

    // Twice the longest message the host sends.
    static constexpr std::size_t longestMessage = 8192;

private:
    void drop (DropReason reason);

    MessageHandler onMessage;
    DropHandler onDrop;
    std::vector<juce::uint8> message;
    bool inside = false;
};
