#include "ModuleReply.h"

#include "SysExProtocol.h"

#include <algorithm>

namespace
{
// A reply has its value byte between the command and the SysEx end.
constexpr std::size_t shortestReply = SysEx::kFirstValueIndex + 2;
} // namespace

ModuleReply recogniseReply (const juce::uint8* data, std::size_t size) noexcept
{
    if (size < shortestReply || ! std::equal (SysEx::kHeader.begin(), SysEx::kHeader.end(), data))
        return {};

    const int value = data[SysEx::kFirstValueIndex];

    switch (data[SysEx::kCommandIndex])
    {
        case SysEx::kIdentifyReply: return { ModuleReply::Kind::identifyReply, value };
        case SysEx::kStatusReply:   return { ModuleReply::Kind::statusReply, value };
        default:                    return {};
    }
}

ModuleReply recogniseReply (const juce::MidiMessage& message) noexcept
{
    return recogniseReply (message.getRawData(), (std::size_t) message.getRawDataSize());
}
