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
    std::fflush (stdout);
    return 0;
}
