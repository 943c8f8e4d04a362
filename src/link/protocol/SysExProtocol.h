#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <cstddef>

// The module's system-exclusive protocol, host side: the bytes of every message the host sends.
// Each writer assembles one complete message into the caller's buffer, allocates nothing and
// returns the message's length; when the buffer is too small, or a value cannot be carried, it
// writes nothing and returns 0.
namespace SysEx
{
inline constexpr juce::uint8 kSysExStart = 0xF0;
inline constexpr juce::uint8 kSysExEnd = 0xF7;

// Every message in both directions begins with these bytes: SysEx start, the three-byte
// manufacturer ID, and the device byte. The command byte follows.
inline constexpr std::array<juce::uint8, 5> kHeader { kSysExStart, 0x00, 0x20, 0x54, 0x7D };
inline constexpr std::size_t kCommandIndex = kHeader.size();
inline constexpr std::size_t kFirstValueIndex = kCommandIndex + 1;

// Command bytes. The module answers with kIdentifyReply and kStatusReply.
inline constexpr juce::uint8 kStatusReply = 0x00;
inline constexpr juce::uint8 kDataChunk = 0x01;
inline constexpr juce::uint8 kBeginFlashWrite = 0x02;
inline constexpr juce::uint8 kBeginLoader = 0x03;
inline constexpr juce::uint8 kEraseSector = 0x04;
inline constexpr juce::uint8 kFlashCheck = 0x05;
inline constexpr juce::uint8 kIdentify = 0x08;
inline constexpr juce::uint8 kIdentifyReply = 0x09;

// The mode byte of BeginFlashWrite; the host only ever writes in this one mode.
inline constexpr juce::uint8 kFlashWriteMode = 0x00;

// A chunk always carries this many data bytes, packed 7-in-8.
inline constexpr std::size_t kChunkSize = 4096;
inline constexpr std::size_t kPackedChunkSize = 4682;

// Whole message lengths, SysEx start and end included.
inline constexpr std::size_t kIdentifyLength = 8;
inline constexpr std::size_t kFlashCheckLength = 9;
inline constexpr std::size_t kBeginLoaderLength = 7;
inline constexpr std::size_t kBeginFlashWriteLength = 12;
inline constexpr std::size_t kDataChunkLength = kHeader.size() + 1 + kPackedChunkSize + 1;
inline constexpr std::size_t kEraseSectorLength = 11;

// The link assembles every outgoing message in a buffer of this size; the longest message fits.
inline constexpr std::size_t kMessageBufferSize = 8192;

// Values inside a message are data bytes, so each carries 7 bits.
inline constexpr int kHighestPortNumber = 0x7F;
inline constexpr int kWordAddressBits = 28;
inline constexpr juce::uint32 kWordAddressMask = (1u << kWordAddressBits) - 1;

// The flash is addressed in 16-bit words.
constexpr juce::uint32 wordAddressOfByte (juce::uint32 byteAddress) noexcept { return byteAddress / 2; }

// Writes the four 7-bit bytes of a 28-bit word address, most significant first. Bits above the
// 28th are dropped, as the module would drop them.
void writeWordAddress (juce::uint8* destination, juce::uint32 wordAddress) noexcept;

// Asks the module behind an output port to answer with that port's number. Numbers above
// kHighestPortNumber cannot travel in a data byte: nothing is written for them.
std::size_t writeIdentify (juce::uint8* destination, std::size_t capacity, int portNumber) noexcept;

// Asks the loader whether the module's flash is supported; the argument has 14 bits.
std::size_t writeFlashCheck (juce::uint8* destination, std::size_t capacity, int argument) noexcept;

// Announces that the following chunks are the loader image.
std::size_t writeBeginLoader (juce::uint8* destination, std::size_t capacity) noexcept;

// Announces that the following chunks go into the flash from this word address on.
std::size_t writeBeginFlashWrite (juce::uint8* destination, std::size_t capacity, juce::uint32 wordAddress) noexcept;

// One chunk: exactly kChunkSize bytes from chunk, packed 7-in-8.
std::size_t writeDataChunk (juce::uint8* destination, std::size_t capacity, const juce::uint8* chunk) noexcept;

// Erases the flash sector that begins at this word address.
std::size_t writeEraseSector (juce::uint8* destination, std::size_t capacity, juce::uint32 wordAddress) noexcept;
} // namespace SysEx
