#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstddef>

// What a message from the module means to the host. The module answers with two kinds of
// message; everything else that arrives on its input port is ignored: messages shorter than a
// reply (a reply needs its value byte), messages without the module's header, and other commands.
struct ModuleReply
{
    enum class Kind
    {
        ignored,
        identifyReply,  // value: the port number the module received in Identify
        statusReply     // value: the reply code
    };

    Kind kind = Kind::ignored;
    int value = 0;
};

ModuleReply recogniseReply (const juce::uint8* data, std::size_t size) noexcept;
ModuleReply recogniseReply (const juce::MidiMessage& message) noexcept;

// The meaning of the codes a StatusReply carries.
namespace ReplyCode
{
inline constexpr int success = 0;
// The module is still working; the final reply follows.
inline constexpr int busy = 2;
// The module gave up; the host treats it as no response.
inline constexpr int failure = 3;
} // namespace ReplyCode
