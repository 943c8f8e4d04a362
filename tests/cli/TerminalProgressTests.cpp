#include "TerminalProgress.h"

#include <gtest/gtest.h>

#include <sstream>

// The progress line: fitted to the terminal, coloured only where allowed, plain lines into a pipe,
// and the time left from the speed so far.

namespace
{
const juce::Colour red (0xFFFF0000), green (0xFF00FF00);
constexpr juce::int64 total = 4 * 1024 * 1024;

struct Drawing
{
    explicit Drawing (TerminalStyle style) : progress (out, style, [this] { return nowMs; }) {}

    // Every line as it was drawn, without the redraw and colour codes.
    juce::StringArray lines() const
    {
        auto text = juce::String (out.str());

        for (const auto* code : { "\x1b[31m", "\x1b[32m", "\x1b[0m", "\x1b[K" })
            text = text.replace (code, "");

        auto result = juce::StringArray::fromTokens (text.replace ("\r", "\n"), "\n", "");
        result.removeEmptyStrings();
        return result;
    }

    // A phase from 0 to the whole, one update per 1% and 20 ms.
    void runPhase (juce::Colour colour, const char* text)
    {
        for (int percent = 0; percent <= 100; ++percent)
        {
            nowMs += 20.0;
            progress.show (colour, text, percent / 100.0, total * percent / 100, total);
        }

        progress.endLine();
    }

    std::ostringstream out;
    double nowMs = 1000.0;
    TerminalProgress progress;
};

TEST (TerminalProgress, OnATerminalEveryLineFitsTheWidth)
{
    const struct
    {
        int width;
        bool hasBar;
    } cases[] = { { 132, true }, { 80, true }, { 60, false }, { 30, false }, { 5, false } };

    for (const auto& c : cases)
    {
        // Each case runs up to its first failed assertion, and the next case runs all the same.
        [&]
        {
            SCOPED_TRACE (c.width);
            Drawing drawing ({ true, c.width, false });
            drawing.runPhase (green, "Writing...");

            const auto lines = drawing.lines();
            ASSERT_GT (lines.size(), 5);

            for (const auto& line : lines)
            {
                EXPECT_LT (line.length(), c.width) << line;
                EXPECT_EQ (line.contains ("] "), c.hasBar) << line;
            }

            const auto last = lines[lines.size() - 1];
            EXPECT_TRUE (last.startsWith (c.hasBar ? "Writing... [####" : juce::String ("Writing...  100%").substring (0, c.width - 1))) << last;
        }();
    }
}

// Where the line is short the bar gives way first, then whole figures, least needed first: no
// figure is shown cut ("0:15 le"), and the time left stays while there is room for it.
TEST (TerminalProgress, OnANarrowTerminalTheBarGoesBeforeAnyFigureIsCut)
{
    const struct
    {
        int width;
        bool showsTimeLeft;   // on the lines of the phase's middle
        bool showsTheBytes;
    } cases[] = { { 80, true, true }, { 64, true, true }, { 60, true, true }, { 50, true, true }, { 40, false, true },
                  { 30, false, false }, { 20, false, false } };

    for (const auto& c : cases)
    {
        [&]
        {
            SCOPED_TRACE (c.width);
            Drawing drawing ({ true, c.width, false });
            drawing.runPhase (green, "Writing...");

            const auto lines = drawing.lines();
            ASSERT_GT (lines.size(), 5);

            for (const auto& line : lines)
            {
                EXPECT_LT (line.length(), c.width) << line;
                EXPECT_TRUE (line.endsWith (" left") || line.endsWith ("/s") || line.endsWith ("B") || line.endsWith ("%")) << line;
            }

            const auto middle = lines[lines.size() / 2];
            EXPECT_EQ (middle.contains (" left"), c.showsTimeLeft) << middle;
            EXPECT_EQ (middle.contains (" of 4.0 MiB"), c.showsTheBytes) << middle;
        }();
    }
}

TEST (TerminalProgress, TheBarKeepsItsWidthWhileTheDetailsChange)
{
    Drawing drawing ({ true, 100, false });
    drawing.runPhase (red, "Erasing...");

    std::set<int> barWidths;

    for (const auto& line : drawing.lines())
        barWidths.insert (line.indexOf ("]") - line.indexOf ("["));

    EXPECT_EQ (barWidths.size(), 1u) << drawing.out.str();
}

TEST (TerminalProgress, ColourOnlyWhenAllowed)
{
    Drawing coloured ({ true, 80, true });
    coloured.runPhase (red, "Erasing...");
    coloured.runPhase (green, "Writing...");
    EXPECT_NE (coloured.out.str().find ("\x1b[31mErasing..."), std::string::npos);
    EXPECT_NE (coloured.out.str().find ("\x1b[32mWriting..."), std::string::npos);

    // NO_COLOR: the line is still redrawn in place, without colour codes.
    Drawing plain ({ true, 80, false });
    plain.runPhase (red, "Erasing...");
    EXPECT_EQ (plain.out.str().find ("\x1b[3"), std::string::npos);
    EXPECT_NE (plain.out.str().find ('\r'), std::string::npos);
}

// Colour only on a terminal that shows it: NO_COLOR set to a text (no-color.org) and TERM=dumb
// turn it off; an empty NO_COLOR does not.
TEST (TerminalStyle, ColourOnlyOnATerminalThatShowsIt)
{
    const struct
    {
        bool isTerminal;
        const char* term;
        const char* noColour;
        bool colour;
    } cases[] = { { true, "xterm-256color", nullptr, true }, { true, nullptr, nullptr, true },
                  { false, "xterm-256color", nullptr, false }, { true, "dumb", nullptr, false },
                  { true, "xterm", "1", false }, { true, "xterm", "no", false }, { true, "xterm", "", true },
                  { true, "dumb-ish", nullptr, true }, { false, "dumb", "1", false } };

    for (const auto& c : cases)
        EXPECT_EQ (TerminalStyle::allowsColour (c.isTerminal, c.term, c.noColour), c.colour)
            << "terminal " << c.isTerminal << ", TERM " << (c.term != nullptr ? c.term : "unset") << ", NO_COLOR "
            << (c.noColour != nullptr ? c.noColour : "unset");
}

TEST (TerminalProgress, IntoAPipeOneLinePerTenPercent)
{
    Drawing drawing ({ false, 80, false });
    drawing.runPhase (green, "Writing...");

    juce::StringArray percentages;

    for (const auto& line : drawing.lines())
        percentages.add (line.fromFirstOccurrenceOf ("] ", false, false).upToFirstOccurrenceOf ("%", false, false).trim());

    EXPECT_EQ (percentages.joinIntoString (" "), "10 20 30 40 50 60 70 80 90 100");
    EXPECT_EQ (drawing.out.str().find ('\r'), std::string::npos);
    EXPECT_EQ (drawing.out.str().find ('\x1b'), std::string::npos);
}

// A phase cut short still shows where it stopped; in a pipe, too.
TEST (TerminalProgress, APhaseCutShortShowsWhereItStopped)
{
    Drawing drawing ({ false, 80, false });
    drawing.progress.show (green, "Writing...", 0.0, 0, total);
    drawing.nowMs += 500.0;
    drawing.progress.show (green, "Writing...", 0.05, total * 5 / 100, total);
    drawing.progress.endLine();

    ASSERT_EQ (drawing.lines().size(), 1) << drawing.out.str();
    EXPECT_TRUE (drawing.lines()[0].contains ("   5%  204.8 KiB of 4.0 MiB")) << drawing.out.str();
}

TEST (TerminalProgress, TimeLeftComesFromTheSpeedSoFar)
{
    Drawing drawing ({ false, 80, false });
    drawing.progress.show (green, "Writing...", 0.0, 0, total);

    // 1 MiB in 1 s: 3 MiB take 3 s more.
    drawing.nowMs += 1000.0;
    drawing.progress.show (green, "Writing...", 0.25, total / 4, total);

    const auto lines = drawing.lines();
    ASSERT_EQ (lines.size(), 1);
    EXPECT_TRUE (lines[0].endsWith ("25%  1.0 MiB of 4.0 MiB  1.0 MiB/s  0:03 left")) << lines[0];

    EXPECT_EQ (TerminalProgress::formatDuration (61.2), "1:02");
    EXPECT_EQ (TerminalProgress::formatDuration (0.0), "0:00");
}
} // namespace
