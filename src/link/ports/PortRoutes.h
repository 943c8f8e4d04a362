#pragma once

#include "MidiPorts.h"

// Which road each of JUCE's ports takes, and the raw MIDI road itself. One file per platform:
// PortRoutesAlsa.cpp asks the sequencer which ports belong to a card (a MIDI interface) and opens
// a card's output through its raw MIDI device; PortRoutesWindows.cpp has no such roads (WinMM
// reaches every device directly).
class PortRoutes final
{
public:
    PortRoutes();
    ~PortRoutes();

    // The road of a port JUCE listed, told by its identifier. Outputs of a card's hardware port go
    // through the card's raw MIDI device; everything else through the sequencer (unknown without
    // one).
    PortRoute routeOf (const juce::MidiDeviceInfo& port, bool isOutput);

    // Opens the output of the port with this identifier at its card's raw MIDI device (a route of
    // kind rawMidi), under the name the sequencer gives the port; nullptr with the reason in words
    // for the user when the device cannot be opened. When the sequencer's bridge holds the device
    // for another client's connection, the port writes through that connection instead, and note
    // says so in words for the user.
    std::unique_ptr<MidiOutputPort> openRawOutput (const juce::String& identifier, const PortRoute& route,
                                                   juce::String& refusal, juce::String& note);

    // Just after JUCE opened the input with this identifier, which subscribes the port to one of
    // JUCE's own: empty when messages from the port can reach the program (or it is no card's),
    // otherwise why not, in words for the user. A card's input reaches the sequencer through the
    // kernel's bridge, which opens the card's raw MIDI input for the first subscription; while
    // another program reads that device raw, the open fails and so does the subscription, and
    // JUCE (7.0.5, 8.0.6) does not look at snd_seq_connect_from's result: the input looks open and
    // hears nothing.
    juce::String whyInputIsNotSubscribed (const juce::String& identifier);

    struct Sequencer;

private:
    std::unique_ptr<Sequencer> sequencer;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PortRoutes)
};
