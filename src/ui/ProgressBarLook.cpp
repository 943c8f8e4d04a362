/*
 * Has the base class paint the bar without text, then draws the text twice, clipped to the filled
 * and unfilled parts.
 */
#include "ProgressBarLook.h"

#include "TextContrast.h"

void ProgressBarLook::drawProgressBar (juce::Graphics& g, juce::ProgressBar& bar, int width, int height, double progress,
                                       const juce::String& textToShow)
{
    // The empty string keeps the base class from drawing the text in its own colour.
    LookAndFeel_V4::drawProgressBar (g, bar, width, height, progress, {});

    if (textToShow.isEmpty())
        return;

    const auto background = bar.findColour (juce::ProgressBar::backgroundColourId);
    const auto fill = bar.findColour (juce::ProgressBar::foregroundColourId);

    // A bar that spins (no fraction known) has no filled part of its own.
    const auto filledWidth = progress >= 0.0 && progress <= 1.0 ? juce::roundToInt (width * progress) : 0;

    const auto drawTextIn = [&] (juce::Rectangle<int> area, juce::Colour behind)
    {
        if (area.isEmpty())
            return;

        // Restores the clip on return; otherwise the second area, disjoint from the first, would
        // clip to nothing.
        juce::Graphics::ScopedSaveState state (g);
        g.reduceClipRegion (area);
        g.setColour (readableTextColourOn (behind));
        g.setFont ((float) height * 0.6f);
        // Centred in the whole bar, not the area, so letters cut by the edge join up.
        g.drawText (textToShow, 0, 0, width, height, juce::Justification::centred, false);
    };

    drawTextIn ({ 0, 0, filledWidth, height }, fill);
    drawTextIn ({ filledWidth, 0, width - filledWidth, height }, background);
}
