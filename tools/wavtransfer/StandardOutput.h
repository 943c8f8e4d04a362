#pragma once

#include <juce_core/juce_core.h>

// What a command printed reaches its reader only once the last buffered bytes are written and
// the descriptor is closed; a full disk or /dev/full refuses them there, long after the prints
// seemed to succeed.
//
// Flushes standard output and checks it: why what went there did not all arrive, or empty when
// it did. A reader that went away (`| head -c1`) is no failure of this kind: SIGPIPE has ended
// the command already, as a closed output ends it.
juce::String findStandardOutputFailure();
