// Asks WinMM how many MIDI devices there are, prints the counts and ends with exit code 0. Under
// Wine 8.0 a process that found MIDI devices through Wine's ALSA driver dies at its end on that
// driver's notification thread (exit status 139), whatever it did before: this probe, which does
// nothing else, tells the tests whether the Wine they run under does.
#include <windows.h>

#include <mmsystem.h>

#include <cstdio>

int main()
{
    std::printf ("inputs=%u outputs=%u\n", midiInGetNumDevs(), midiOutGetNumDevs());

    // The names too, so that a count the tests do not expect says what WinMM sees.
    for (UINT i = 0; i < midiInGetNumDevs(); ++i)
    {
        MIDIINCAPSA caps {};

        if (midiInGetDevCapsA (i, &caps, sizeof (caps)) == MMSYSERR_NOERROR)
            std::printf ("input %u: %s\n", i, caps.szPname);
    }

    for (UINT i = 0; i < midiOutGetNumDevs(); ++i)
    {
        MIDIOUTCAPSA caps {};

        if (midiOutGetDevCapsA (i, &caps, sizeof (caps)) == MMSYSERR_NOERROR)
            std::printf ("output %u: %s (technology %u)\n", i, caps.szPname, caps.wTechnology);
    }

    std::fflush (stdout);
    return 0;
}
