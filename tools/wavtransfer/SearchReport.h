#pragma once

#include <juce_core/juce_core.h>

// What a user waiting for the module hears once a few searches have gone unanswered: the output
// ports the search sees and, where it asked some of them, that none answered. Port names are
// shown with their control characters escaped.
//
//   outputs    every output port the search listed, in the system's order
//   searched   those of them that were sent Identify
//   portName   the name given with --port, or empty
juce::String describeUnansweredSearch (const juce::StringArray& outputs, const juce::StringArray& searched,
                                       const juce::String& portName);
