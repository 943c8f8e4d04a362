#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The progress bar of the main window as the framework draws it, with text that can be read on
// both of its parts: where the text lies over the filled part (the red of erasing, the green of
// writing) it is in the colour that stands out against the fill, and over the rest in the one
// that stands out against the bar's background (black or white, see readableTextColourOn). The
// framework's own choice, a colour unlike both, leaves red text on the red bar.
class ProgressBarLook final : public juce::LookAndFeel_V4
{
public:
    void drawProgressBar (juce::Graphics& g, juce::ProgressBar& bar, int width, int height, double progress,
                          const juce::String& textToShow) override;
};
