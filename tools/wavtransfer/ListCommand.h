#pragma once

#include <juce_core/juce_core.h>

// wavtransfer list -o FILE.ini INPUT...: writes the list file of the inputs, as "Save List" does.
juce::ConsoleApplication::Command listCommand();
