#pragma once

#include <juce_core/juce_core.h>

// Who holds a direction of a card's raw MIDI device, as the kernel shows it in
// /proc/asound/cardC/midiD: per subdevice, an "Output S" and an "Input S" section, and in the
// section of a direction that is open, "Owner PID : P", the process that opened it (for the
// kernel's sequencer bridge, the process whose subscription made it open the device).
//
// The text is parsed here and read by the platform's layer (PortRoutesAlsa.cpp), so that the
// parsing runs in tests from plain text.

// The owner's PID of this direction of this subdevice in the file's text; -1 when nobody holds it,
// or the text has no such section.
int findRawMidiOwner (const juce::String& procText, bool output, int subdevice);

// The text of a file of /proc, read as a stream: such a file tells no size, and what is asked of it
// besides reading (whether it exists) goes to the kernel through other calls. Empty when it cannot
// be opened.
juce::String readProcFile (const juce::String& path);

// A process's name as the kernel keeps it (/proc/PID/comm: at most 15 bytes); empty when the
// process is gone or hidden.
juce::String processNameOf (int pid);
