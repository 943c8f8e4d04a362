#include "RawMidiDeviceCable.h"

// Windows has no raw MIDI devices: an interface is reached through WinMM, and the module behind
// it is the hardware.
struct RawMidiDeviceCable::Handles
{
};

RawMidiDeviceCable::RawMidiDeviceCable (const juce::String&)
{
    problem = "raw MIDI devices (hw:C,D,S) are Linux's; on Windows the module is the hardware behind your interface";
}

RawMidiDeviceCable::~RawMidiDeviceCable() = default;

bool RawMidiDeviceCable::isOpen() const noexcept                { return false; }
int RawMidiDeviceCable::read (juce::uint8*, int, int)            { return -1; }
bool RawMidiDeviceCable::write (const juce::uint8*, std::size_t) { return false; }
void RawMidiDeviceCable::shutDown() {}
