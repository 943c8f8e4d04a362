#include "ui/MainComponentRig.h"
#include "ui/TextContrast.h"

#include "link/LinkStatus.h"

#include <gtest/gtest.h>

#include <map>

// The words on the window's progress bar can be read: measured on the bar as it is drawn, the
// text's colour against the colour behind it has a contrast ratio of at least 4.5 (WCAG 2), over
// the red of erasing, the green of writing and the bar's own background alike. The fills keep
// their colours.

namespace
{
struct DrawnBarCase
{
    const char* what;
    int status;
    int value1, value2;       // a full bar: all text over the fill; an empty one: all over the background
    bool overTheFill;
};

void PrintTo (const DrawnBarCase& c, std::ostream* out) { *out << c.what; }

// The colour behind the text (the one most of the bar's middle shows) and the colour of the text's
// strokes (the one that differs from it the most), read from the bar's middle, away from its
// rounded ends and edges.
struct ReadColours
{
    juce::Colour behind, text;
    int textPixels = 0;
};

ReadColours readColours (const juce::Image& bar)
{
    const auto h = bar.getHeight();
    const juce::Rectangle<int> middle (h, 3, bar.getWidth() - 2 * h, h - 6);
    std::map<juce::uint32, int> counts;

    for (int y = middle.getY(); y < middle.getBottom(); ++y)
        for (int x = middle.getX(); x < middle.getRight(); ++x)
            ++counts[bar.getPixelAt (x, y).getARGB()];

    ReadColours read;
    read.behind = juce::Colour (std::max_element (counts.begin(), counts.end(), [] (auto& a, auto& b) { return a.second < b.second; })->first);
    read.text = read.behind;

    for (const auto& [argb, count] : counts)
    {
        if (argb == read.behind.getARGB())
            continue;

        read.textPixels += count;

        if (contrastRatio (juce::Colour (argb), read.behind) > contrastRatio (read.text, read.behind))
            read.text = juce::Colour (argb);
    }

    return read;
}

class ProgressBarText : public testing::TestWithParam<DrawnBarCase> {};

TEST_P (ProgressBarText, StandsOutAgainstWhatIsBehindIt)
{
    MainComponentRig rig;
    rig.post (GetParam().status, GetParam().value1, GetParam().value2);

    auto& bar = rig.progressBar();
    ASSERT_TRUE (bar.isVisible());

    const auto expectedBehind = GetParam().overTheFill
                                    ? juce::Colour (GetParam().status == LinkStatus::eraseProgress ? kErasingColour : kWritingColour)
                                    : bar.findColour (juce::ProgressBar::backgroundColourId);

    // The bar moves to a new fraction in steps, on its own timer.
    juce::Image image;
    const auto drawn = MainComponentRig::dispatchUntil ([&]
    {
        image = bar.createComponentSnapshot (bar.getLocalBounds());
        return readColours (image).behind == expectedBehind;
    });
    const auto read = readColours (image);
    ASSERT_TRUE (drawn) << "behind the text: " << read.behind.toDisplayString (true);

    // The text was drawn there at all: strokes of a few hundred pixels.
    EXPECT_GT (read.textPixels, 100);
    EXPECT_GE (contrastRatio (read.text, read.behind), 4.5)
        << "text " << read.text.toDisplayString (true) << " on " << read.behind.toDisplayString (true);
}

INSTANTIATE_TEST_SUITE_P (Bars, ProgressBarText, testing::Values (
    DrawnBarCase { "ErasingOverTheRedFill", LinkStatus::eraseProgress, 4, 4, true },
    DrawnBarCase { "WritingOverTheGreenFill", LinkStatus::transferProgress, 8192, 8192, true },
    DrawnBarCase { "ErasingOverTheBackground", LinkStatus::eraseProgress, 0, 4, false },
    DrawnBarCase { "WritingOverTheBackground", LinkStatus::transferProgress, 0, 8192, false }),
    [] (const testing::TestParamInfo<DrawnBarCase>& c) { return std::string (c.param.what); });

// WCAG 2's own figures: black on white 21, alike colours 1, and the pure red and green of the bars
// against black and white.
TEST (TextContrast, GivesWcagsRatiosAndPicksTheReadableOfBlackAndWhite)
{
    const struct
    {
        juce::uint32 first, second;
        double ratio;
    } cases[] = { { 0xFF000000, 0xFFFFFFFF, 21.0 }, { 0xFF777777, 0xFF777777, 1.0 }, { 0xFFFF0000, 0xFF000000, 5.252 },
                  { 0xFFFF0000, 0xFFFFFFFF, 3.998 }, { 0xFF00FF00, 0xFF000000, 15.304 }, { 0xFF767676, 0xFFFFFFFF, 4.542 } };

    for (const auto& c : cases)
        EXPECT_NEAR (contrastRatio (juce::Colour (c.first), juce::Colour (c.second)), c.ratio, 0.002)
            << std::hex << c.first << " against " << c.second;

    EXPECT_EQ (readableTextColourOn (juce::Colour (kErasingColour)), juce::Colours::black);
    EXPECT_EQ (readableTextColourOn (juce::Colour (kWritingColour)), juce::Colours::black);
    EXPECT_EQ (readableTextColourOn (juce::Colour (0xFF2E3940)), juce::Colours::white);
}
} // namespace
