/*
 * Builds the byte blocks that FunctionFS reads from ep0: descriptors for two speeds, and one
 * string. One routine lays out the same interfaces for each speed with a different packet size,
 * and the public functions put the header in front. Lengths are written as zero first and filled
 * in once the block is complete. Multi-byte values are little-endian, and the order of the
 * descriptors matters as much as their content.
 */
#include "FunctionFsDescriptors.h"

#include <linux/usb/functionfs.h>

namespace FunctionFsDescriptors
{
namespace
{
using Bytes = std::vector<std::uint8_t>;

constexpr std::uint8_t typeInterface = 0x04;
constexpr std::uint8_t typeEndpoint = 0x05;
constexpr std::uint8_t typeClassInterface = 0x24;   // CS_INTERFACE
constexpr std::uint8_t typeClassEndpoint = 0x25;    // CS_ENDPOINT

constexpr std::uint8_t classAudio = 0x01;
constexpr std::uint8_t subclassAudioControl = 0x01;
constexpr std::uint8_t subclassMidiStreaming = 0x03;

constexpr std::uint8_t endpointOut = 0x01;
// The top bit of the address marks the IN direction, so both endpoints can have number 1.
constexpr std::uint8_t endpointIn = 0x81;
constexpr std::uint8_t transferBulk = 0x02;

constexpr std::uint8_t jackEmbedded = 0x01;
constexpr std::uint8_t jackExternal = 0x02;

void append (Bytes& to, std::initializer_list<std::uint8_t> bytes)
{
    to.insert (to.end(), bytes);
}

void appendLe32 (Bytes& to, std::uint32_t value)
{
    // Lowest byte first: 0x12345678 is added as 78 56 34 12.
    for (int shift = 0; shift < 32; shift += 8)
        to.push_back ((std::uint8_t) (value >> shift));
}

// Overwrites four bytes that must already be there; it does not grow the block.
void putLe32 (Bytes& in, std::size_t at, std::uint32_t value)
{
    for (int k = 0; k < 4; ++k)
        in[at + (std::size_t) k] = (std::uint8_t) (value >> (8 * k));
}

void interface (Bytes& to, std::uint8_t number, std::uint8_t endpoints, std::uint8_t subclass)
{
    // The interface's name is string 1.
    append (to, { 9, typeInterface, number, 0, endpoints, classAudio, subclass, 0, 1 });
}

// Endpoints of a MIDI Streaming interface are audio-class endpoints, two bytes longer.
void audioEndpoint (Bytes& to, std::uint8_t address, std::uint16_t maxPacket)
{
    // The packet size is split low byte first: 512 becomes 0, 2 and 64 becomes 64, 0.
    append (to, { 9, typeEndpoint, address, transferBulk, (std::uint8_t) maxPacket, (std::uint8_t) (maxPacket >> 8), 0, 0, 0 });
}

void plainEndpoint (Bytes& to, std::uint8_t address, std::uint16_t maxPacket)
{
    append (to, { 7, typeEndpoint, address, transferBulk, (std::uint8_t) maxPacket, (std::uint8_t) (maxPacket >> 8), 0 });
}

// Returns how many descriptors it added.
std::uint32_t oneSpeed (Bytes& to, Layout layout, std::uint16_t maxPacket)
{
    if (layout == Layout::bulkEndpointsOnly)
    {
        interface (to, 0, 2, subclassAudioControl);
        // OUT stands before IN in both layouts. FunctionFS numbers its files in that order, so ep1
        // is the one to read from and ep2 the one to write to.
        plainEndpoint (to, endpointOut, maxPacket);
        plainEndpoint (to, endpointIn, maxPacket);
        return 3;
    }

    interface (to, 0, 0, subclassAudioControl);
    // Class header: ADC 1.00, 9 bytes in all, one streaming interface, number 1.
    append (to, { 9, typeClassInterface, 0x01, 0x00, 0x01, 9, 0, 1, 1 });

    interface (to, 1, 2, subclassMidiStreaming);
    // 37 bytes: this header and the four jacks after it. The endpoint descriptors are not part of
    // the sum, so a jack added below must be added here too.
    constexpr std::uint8_t streamingTotal = 7 + 6 + 6 + 9 + 9;
    append (to, { 7, typeClassInterface, 0x01, 0x00, 0x01, streamingTotal, 0 });
    // The host's bytes arrive at embedded IN jack 1 and leave at external OUT jack 4 (the cable);
    // the cable's answers arrive at external IN jack 2 and go to the host from embedded OUT jack 3.
    append (to, { 6, typeClassInterface, 0x02, jackEmbedded, 1, 0 });
    append (to, { 6, typeClassInterface, 0x02, jackExternal, 2, 0 });
    // An OUT jack names its source: jack 3 has one input pin, fed by pin 1 of jack 2.
    append (to, { 9, typeClassInterface, 0x03, jackEmbedded, 3, 1, 2, 1, 0 });
    append (to, { 9, typeClassInterface, 0x03, jackExternal, 4, 1, 1, 1, 0 });

    audioEndpoint (to, endpointOut, maxPacket);
    append (to, { 5, typeClassEndpoint, 0x01, 1, 1 });
    audioEndpoint (to, endpointIn, maxPacket);
    // Ties the IN endpoint to embedded jack 3, as the OUT endpoint above is tied to jack 1.
    append (to, { 5, typeClassEndpoint, 0x01, 1, 3 });
    return 13;
}
} // namespace

std::vector<std::uint8_t> descriptors (Layout layout)
{
    Bytes fullSpeed, highSpeed;
    // Bulk packets are 64 bytes at full speed and 512 at high speed. Both sets are built before
    // the header, which holds their counts.
    const auto fullCount = oneSpeed (fullSpeed, layout, 64);
    const auto highCount = oneSpeed (highSpeed, layout, 512);

    Bytes blob;
    appendLe32 (blob, FUNCTIONFS_DESCRIPTORS_MAGIC_V2);
    appendLe32 (blob, 0);   // the length, below
    appendLe32 (blob, FUNCTIONFS_HAS_FS_DESC | FUNCTIONFS_HAS_HS_DESC);
    appendLe32 (blob, fullCount);
    appendLe32 (blob, highCount);
    blob.insert (blob.end(), fullSpeed.begin(), fullSpeed.end());
    blob.insert (blob.end(), highSpeed.begin(), highSpeed.end());
    // The length follows the 4-byte magic and covers the whole block, header included. For the
    // bulk-only layout that is 20 + 2 * (9 + 7 + 7) = 66.
    putLe32 (blob, 4, (std::uint32_t) blob.size());
    return blob;
}

std::vector<std::uint8_t> strings (const std::string& interfaceName)
{
    Bytes blob;
    appendLe32 (blob, FUNCTIONFS_STRINGS_MAGIC);
    appendLe32 (blob, 0);
    appendLe32 (blob, 1);   // strings per language
    appendLe32 (blob, 1);   // languages
    // The language code 0x0409, low byte first.
    append (blob, { 0x09, 0x04 });
    blob.insert (blob.end(), interfaceName.begin(), interfaceName.end());
    blob.push_back (0);
    // Counts the closing zero as well: a 22-character name gives 16 + 2 + 22 + 1 = 41.
    putLe32 (blob, 4, (std::uint32_t) blob.size());
    return blob;
}

const char* describe (Layout layout)
{
    return layout == Layout::usbMidiClass ? "the USB MIDI class descriptors (Audio Control and MIDI Streaming interfaces, jacks, class-specific endpoints)"
                                          : "two bulk endpoints on one Audio Control interface, without class-specific descriptors";
}
} // namespace FunctionFsDescriptors
