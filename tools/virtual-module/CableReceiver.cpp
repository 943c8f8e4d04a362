#include "CableReceiver.h"

namespace
{
constexpr juce::uint8 sysExStart = 0xF0;
constexpr juce::uint8 sysExEnd = 0xF7;
constexpr juce::uint8 firstRealTime = 0xF8;
} // namespace

CableReceiver::CableReceiver (MessageHandler onMessageToUse, DropHandler onDropToUse)
    : onMessage (std::move (onMessageToUse)), onDrop (std::move (onDropToUse))
{
    message.reserve (longestMessage);
}

void CableReceiver::receive (const juce::uint8* bytes, std::size_t size)
{
    for (std::size_t i = 0; i < size; ++i)
    {
        const auto byte = bytes[i];

        if (byte >= firstRealTime)
            continue;

        if (byte == sysExStart)
        {
            if (inside)
                drop (DropReason::newStartBeforeEnd);

            message.assign (1, byte);
            inside = true;
            continue;
        }

        if (! inside)
            continue;

        if (byte == sysExEnd)
        {
            message.push_back (byte);
            inside = false;
            onMessage (message.data(), message.size());
            message.clear();
            continue;
        }

        if (byte >= 0x80)
        {
            drop (DropReason::statusByteInside);
            continue;
        }

        message.push_back (byte);

        if (message.size() > longestMessage)
            drop (DropReason::tooLong);
    }
}

void CableReceiver::cableWentQuiet()
{
    if (inside)
        drop (DropReason::cableWentQuiet);
}

void CableReceiver::drop (DropReason reason)
{
    const auto received = message.size();
    message.clear();
    inside = false;
    onDrop (reason, received);
}

juce::String CableReceiver::describe (DropReason reason)
{
    switch (reason)
    {
        case DropReason::newStartBeforeEnd: return "a new 0xF0 came before its 0xF7";
        case DropReason::statusByteInside:  return "a status byte came before its 0xF7";
        case DropReason::cableWentQuiet:    return "cut short: the cable went quiet before its 0xF7";
        case DropReason::tooLong:           return "longer than any message the module knows, without its 0xF7";
    }

    return {};
}
