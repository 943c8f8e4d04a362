/*
 * Cuts a path down to its file name, extension included.
 */
#include "SampleName.h"

juce::String sampleNameFromPath (const juce::String& path)
{
    return path.fromLastOccurrenceOf (juce::String::charToString (juce::File::getSeparatorChar()), false, false);
}
