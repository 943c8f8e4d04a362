#pragma once

#include <juce_core/juce_core.h>

// The road a port's messages take between the program and the device. On Linux a MIDI interface
// is a sound card: its output is written through the card's raw MIDI device (hw:C,D,S), paced by
// the device, because the sequencer's bridge to the card drops whatever does not fit its
// 4,096-byte buffer; software ports and every input stay on the sequencer (client:port).
struct PortRoute
{
    enum class Kind
    {
        unknown,
        sequencer,   // address "client:port"
        rawMidi      // address "hw:C,D,S"
    };

    Kind kind = Kind::unknown;
    juce::String address;

    static PortRoute sequencer (int client, int port)
    {
        return { Kind::sequencer, juce::String (client) + ":" + juce::String (port) };
    }

    static PortRoute rawMidi (int card, int device, int subdevice)
    {
        return { Kind::rawMidi, "hw:" + juce::String (card) + "," + juce::String (device) + "," + juce::String (subdevice) };
    }

    // "raw MIDI hw:1,0,0", "sequencer 130:0", or empty.
    juce::String describe() const
    {
        switch (kind)
        {
            case Kind::sequencer: return "sequencer " + address;
            case Kind::rawMidi:   return "raw MIDI " + address;
            case Kind::unknown:   break;
        }

        return {};
    }

    juce::String kindName() const
    {
        switch (kind)
        {
            case Kind::sequencer: return "sequencer";
            case Kind::rawMidi:   return "rawmidi";
            case Kind::unknown:   break;
        }

        return {};
    }
};
