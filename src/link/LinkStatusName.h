#pragma once

#include <juce_core/juce_core.h>

// The name of a status code as LinkStatus.h names it ("writeFinished"), or "status N" for a code
// it does not name: for logs and for test failures that should read as words, not numbers.
juce::String linkStatusName (int status);
