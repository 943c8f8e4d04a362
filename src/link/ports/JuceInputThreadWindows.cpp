#include "JuceInputThread.h"

bool juceInputThreadRuns()
{
    return false;
}

bool waitUntilJuceInputThreadHasEnded (int)
{
    return true;
}
