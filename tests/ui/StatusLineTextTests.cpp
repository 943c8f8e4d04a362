#include "compat/JuceFont.h"
#include "link/job/StatusReaction.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

// Every text the window's status line shows fits it whole: the line is 336 pixels wide, in
// 19.3-point regular type. A label squeezes a longer text down to the font's smallest horizontal
// scale, and cuts what still does not fit short with an ellipsis ("Close it t..."), which the
// user cannot read.
TEST (StatusLineText, EveryStatusLineFitsTheLineWhole)
{
    const auto font = compat::makeFont (19.3f).withTypefaceStyle ("Regular");
    const juce::Label label;
    const auto room = (float) (336 - label.getBorderSize().getLeftAndRight()) / juce::Font::getDefaultMinimumHorizontalScaleFactor();
    int lines = 0;

    for (int status = 0; status < 100; ++status)
    {
        const auto* text = reactionTo (status).statusLine;

        if (text == nullptr)
            continue;

        ++lines;
        EXPECT_LE (font.getStringWidthFloat (text), room) << "status " << status << ": " << text;
    }

    EXPECT_GE (lines, 5) << "the statuses that set the line";
}
