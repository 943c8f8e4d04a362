#include "MidiSystem.h"

#include "QuietAlsa.h"

#include <juce_core/juce_core.h>

#if JUCE_LINUX || JUCE_BSD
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
#else
bool canOpenMidiSystem()
{
    return true;
}
#endif
