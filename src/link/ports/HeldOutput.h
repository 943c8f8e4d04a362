#pragma once

#include <juce_core/juce_core.h>

// What the kernel shows of a card's raw MIDI output that another opener holds: the section
// "Output S" of /proc/asound/cardC/midiD, which names the opener's process ("Owner PID"; for the
// sequencer's bridge, the process that made the first connection to the card's port) and the
// room free in the held buffer ("Avail" of "Buffer size" bytes).
struct HeldOutputInfo
{
    bool held = false;          // the section has an owner
    int ownerPid = -1;
    long bufferSize = -1;       // -1 where the field is missing or does not parse
    long room = -1;

    bool roomIsKnown() const noexcept { return held && bufferSize > 0 && room >= 0 && room <= bufferSize; }
};

// Reads the section of one output subdevice from the file's text; nothing held when the section
// is missing.
HeldOutputInfo parseHeldOutput (const juce::String& procText, int subdevice);

// "/proc/asound/card1/midi0".
juce::String rawMidiProcPath (int card, int device);

// The file's section for this output, read now; nothing held when the file cannot be read.
HeldOutputInfo readHeldOutput (int card, int device, int subdevice);

// The holder in words: "pipewire (PID 147)", or "PID 147 (ended)" when the process has ended
// (aconnect makes its connection and ends), or "another program" without an owner.
juce::String describeHolder (int ownerPid);

// How the user frees a card's output that a sequencer connection holds: the sound server's link
// to remove, or the connection.
juce::String howToFreeAConnection (const juce::String& holderName, const juce::String& sequencerPort);
