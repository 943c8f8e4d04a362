#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

// One JUCE initialisation for the whole run: message manager, and the GUI parts for the runners
// that build components.
int main (int argc, char** argv)
{
    testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
