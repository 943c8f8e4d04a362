#include "MidiSystem.h"

#include "QuietAlsa.h"

#include <alsa/asoundlib.h>

bool canOpenMidiSystem()
{
    silenceAlsaErrorPrinting();

    // The same open as JUCE's own MIDI code makes.
    snd_seq_t* sequencer = nullptr;

    if (snd_seq_open (&sequencer, "default", SND_SEQ_OPEN_DUPLEX, 0) < 0 || sequencer == nullptr)
        return false;

    snd_seq_close (sequencer);
    return true;
}
