#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <optional>

// The module's side of the wire: how its firmware reads the host's messages and writes its
// replies. Written apart from the host's encoder on purpose, so that a mistake in one is caught
// by the other instead of being shared.
namespace ModuleWire
{
inline constexpr juce::uint8 sysExStart = 0xF0;
inline constexpr juce::uint8 sysExEnd = 0xF7;
inline constexpr juce::uint8 manufacturerId[] = { 0x00, 0x20, 0x54 };
inline constexpr juce::uint8 deviceByte = 0x7D;

// Byte 5 of every message.
namespace Command
{
inline constexpr juce::uint8 statusReply = 0x00;
inline constexpr juce::uint8 dataChunk = 0x01;
inline constexpr juce::uint8 beginFlashWrite = 0x02;
inline constexpr juce::uint8 beginLoader = 0x03;
inline constexpr juce::uint8 eraseSector = 0x04;
inline constexpr juce::uint8 flashCheck = 0x05;
inline constexpr juce::uint8 identify = 0x08;
inline constexpr juce::uint8 identifyReply = 0x09;
} // namespace Command

inline constexpr std::size_t commandIndex = 5;
inline constexpr std::size_t firstValueIndex = 6;

// A chunk carries 4096 bytes as 585 groups of seven bytes plus one group of one byte; each group
// is followed by the byte that holds its top bits.
inline constexpr std::size_t chunkBytes = 4096;
inline constexpr std::size_t packedChunkBytes = 4682;

// The command byte of a message that carries the module's header, or nothing for any other
// message (another maker's SysEx, a note, a message too short to carry a command).
std::optional<juce::uint8> commandOf (const juce::uint8* message, std::size_t size) noexcept;

// Reads four 7-bit bytes, most significant first, into a word address.
juce::uint32 readWordAddress (const juce::uint8* bytes) noexcept;

// Unpacks the 4682 data bytes of a chunk into 4096 bytes; false when they are not packed data.
bool unpackChunk (const juce::uint8* packed, juce::uint8* chunk) noexcept;

juce::MidiMessage identifyReply (int portNumber);
juce::MidiMessage statusReply (int code);
} // namespace ModuleWire
