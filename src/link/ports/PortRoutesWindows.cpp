#include "PortRoutes.h"

// WinMM opens every device, a MIDI interface's included, as one port that paces itself.
struct PortRoutes::Sequencer
{
};

PortRoutes::PortRoutes() = default;
PortRoutes::~PortRoutes() = default;

PortRoute PortRoutes::routeOf (const juce::MidiDeviceInfo&, bool)
{
    return {};
}

std::unique_ptr<MidiOutputPort> PortRoutes::openRawOutput (const juce::String&, const PortRoute&, juce::String&, juce::String&)
{
    return {};
}

juce::String PortRoutes::whyInputIsNotSubscribed (const juce::String&)
{
    return {};
}
