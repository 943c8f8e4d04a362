#pragma once

#include <juce_graphics/juce_graphics.h>

// The window's fonts, built the same on JUCE 7 and JUCE 8. JUCE 8 builds a font from FontOptions
// and deprecates the constructors that JUCE 7 has (JUCE 7 has no FontOptions). JUCE 8's deprecated
// constructors give a font JUCE 7's metrics ("legacy", juce_Font.cpp), where FontOptions defaults
// to its "portable" ones; these name legacy, so that on JUCE 8 each font is the one the same
// constructor gave.
namespace compat
{
inline juce::Font makeFont (const juce::String& typefaceName, float height, int styleFlags)
{
#if JUCE_MAJOR_VERSION >= 8
    return juce::Font (juce::FontOptions (typefaceName, height, styleFlags)
                           .withMetricsKind (juce::TypefaceMetricsKind::legacy));
#else
    return juce::Font (typefaceName, height, styleFlags);
#endif
}

inline juce::Font makeFont (float height, int styleFlags = juce::Font::plain)
{
#if JUCE_MAJOR_VERSION >= 8
    return juce::Font (juce::FontOptions (height, styleFlags).withMetricsKind (juce::TypefaceMetricsKind::legacy));
#else
    return juce::Font (height, styleFlags);
#endif
}

// JUCE's default font: the default sans-serif typeface, 14 pixels high, plain.
inline juce::Font defaultFont()
{
    return makeFont (14.0f);
}
} // namespace compat
