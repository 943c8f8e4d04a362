#pragma once

#include <juce_graphics/juce_graphics.h>

#include <functional>
#include <ostream>

// How the progress may be drawn where it goes.
struct TerminalStyle
{
    bool isTerminal = false;  // redraw one line in place; otherwise plain lines
    int width = 80;           // columns of the terminal; a line never wraps
    bool colour = false;      // the bar in the status's colour (red erasing, green writing)

    // Standard output's and standard error's: a terminal or not, its width (or COLUMNS), and
    // colour where allowsColour says so.
    static TerminalStyle ofStandardOutput();
    static TerminalStyle ofStandardError();

    // Colour only on a terminal that shows it: not into a file or a pipe, not on TERM=dumb, and
    // not when NO_COLOR is set to a text that is not empty (no-color.org). Null means not set.
    static bool allowsColour (bool isTerminal, const char* term, const char* noColour);
};

// The progress of erasing and writing. On a terminal: one line redrawn in place, about ten times
// a second, fitted to the terminal's width: the text, a bar, the percentage, the bytes, the speed
// and the time left. Into a file or a pipe: a plain line each time the phase passes another 10%.
class TerminalProgress final
{
public:
    using Clock = std::function<double()>;  // milliseconds

    TerminalProgress (std::ostream& out, TerminalStyle style, Clock clock = {});

    // bytesDone of bytesTotal in the phase named by text; a new text begins a new line and phase.
    void show (juce::Colour colour, const juce::String& text, double fraction, juce::int64 bytesDone, juce::int64 bytesTotal);

    // Ends the line being drawn, if any, so that other output starts on a line of its own.
    void endLine();

    // "50%": the percentage the line shows for a fraction, also where other lines give it.
    static juce::String formatPercent (double fraction);
    static juce::String formatBytes (double bytes);
    static juce::String formatDuration (double seconds);

private:
    void draw();
    juce::StringArray describe() const;
    juce::String fitted (const juce::StringArray& details) const;

    std::ostream& out;
    const TerminalStyle style;
    const Clock clock;

    juce::String phase;
    juce::Colour colour;
    double fraction = 0.0;
    juce::int64 bytesDone = 0, bytesTotal = 0;
    juce::int64 firstBytes = 0;
    double firstTimeMs = 0.0;
    double lastDrawMs = 0.0;
    int tenthsShown = -1;     // plain lines: the last 10% step written
    bool lineOpen = false;
    bool pending = false;     // an update not drawn yet
};
