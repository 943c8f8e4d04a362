#pragma once

#include <cstdint>
#include <string>
#include <vector>

// What the device writes to its FunctionFS ep0 before the gadget is bound: its interfaces and
// endpoints for full and high speed (FUNCTIONFS_DESCRIPTORS_MAGIC_V2), then its strings. The
// endpoints come out as ep1 (bulk OUT, the host's bytes) and ep2 (bulk IN, the answers).
namespace FunctionFsDescriptors
{
enum class Layout
{
    // A USB MIDI 1.0 device as the class describes it, as the kernel's own MIDI gadget function
    // has it: an Audio Control interface whose class header names the MIDI Streaming interface,
    // and that interface with its jacks and the class-specific descriptors of both endpoints.
    usbMidiClass,

    // The same two bulk endpoints on one Audio Control interface with no class-specific
    // descriptor: what FunctionFS takes. snd-usb-audio binds it only through a quirk that gives
    // the endpoints (a fixed-endpoint MIDI quirk, reached by its quirk_alias parameter).
    bulkEndpointsOnly
};

std::vector<std::uint8_t> descriptors (Layout layout);

// One string in US English: the interface's name.
std::vector<std::uint8_t> strings (const std::string& interfaceName);

const char* describe (Layout layout);
} // namespace FunctionFsDescriptors
