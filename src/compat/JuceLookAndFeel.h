#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// JUCE's own widgets (the buttons, the boxes, the table's header) make their fonts with the metrics
// their look-and-feel names. JUCE 8's default names other metrics than JUCE 7 drew with, and the
// buttons' texts come out smaller; this look keeps JUCE 7's, as compat::makeFont does for ours.
namespace compat
{
class Juce7MetricsLookAndFeel final : public juce::LookAndFeel_V4
{
public:
#if JUCE_MAJOR_VERSION >= 8
    juce::TypefaceMetricsKind getDefaultMetricsKind() const override { return juce::TypefaceMetricsKind::legacy; }
#endif
};
} // namespace compat
