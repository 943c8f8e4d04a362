#pragma once

// ALSA prints its own errors to stderr; on a computer without a MIDI system every listing of the
// ports would print "cannot open /dev/snd/seq". The program reports what matters to the user
// itself, so ALSA's printing is switched off, once for the process, before the first MIDI call.
// Does nothing where ALSA is not used.
void silenceAlsaErrorPrinting();
