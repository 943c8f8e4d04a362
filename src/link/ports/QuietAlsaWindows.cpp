#include "QuietAlsa.h"

// No ALSA on Windows, and nothing that prints behind the program's back.
void silenceAlsaErrorPrinting()
{
}
