#pragma once

#include <juce_core/juce_core.h>

// What a status of the link means, in the words of the log that -v prints: what happened to the
// job, with the figures it carries, and the status's number for looking it up.
juce::String describeStatusInWords (int status, int value1, int value2);
