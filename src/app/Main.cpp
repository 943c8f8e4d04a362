#include "WaveProgrammerApplication.h"

START_JUCE_APPLICATION (WaveProgrammerApplication)
