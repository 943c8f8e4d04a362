#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// A text drawn on its own, as a user should see it in a component: the reference a painted
// component is compared with, pixel by pixel. A changed text, font, colour or placement shows up
// as differing pixels.
inline juce::Image drawnText (juce::Rectangle<int> size, juce::Colour background, const juce::String& text,
                              const juce::Font& font, juce::Colour colour, juce::Rectangle<int> area,
                              juce::Justification justification)
{
    juce::Image image (juce::Image::ARGB, size.getWidth(), size.getHeight(), true);
    juce::Graphics g (image);
    g.fillAll (background);
    g.setColour (colour);
    g.setFont (font);
    g.drawText (text, area, justification, true);
    return image;
}

// How many pixels of the rectangle `area` of `painted` differ from the same rectangle of
// `reference`, whose origin lies at `origin` in `painted`.
inline int differingPixels (const juce::Image& painted, juce::Point<int> origin, const juce::Image& reference,
                            juce::Rectangle<int> area)
{
    int differing = 0;

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            differing += painted.getPixelAt (origin.x + x, origin.y + y) != reference.getPixelAt (x, y) ? 1 : 0;

    return differing;
}
