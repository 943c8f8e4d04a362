#pragma once

#include <juce_graphics/juce_graphics.h>

#include <ostream>

// The progress of erasing and writing as one line on the terminal, redrawn in place: the bar in
// the status's colour (red erasing, green writing) when the output is a terminal, the text, the
// fraction, and the bytes per second since the phase began.
class TerminalProgress final
{
public:
    // isTerminal: draw in place and in colour; otherwise one plain line per phase.
    TerminalProgress (std::ostream& out, bool isTerminal);

    // bytesDone of bytesTotal in the phase named by text; a new text begins a new line and phase.
    void show (juce::Colour colour, const juce::String& text, double fraction, juce::int64 bytesDone, juce::int64 bytesTotal);

    // Ends the line being drawn, if any, so that other output starts on a line of its own.
    void endLine();

    static juce::String formatBytes (double bytes);

private:
    void draw();

    std::ostream& out;
    const bool isTerminal;

    juce::String phase;
    juce::Colour colour;
    double fraction = 0.0;
    juce::int64 bytesDone = 0, bytesTotal = 0;
    juce::int64 firstBytes = 0;
    double firstTimeMs = 0.0;
    double lastDrawMs = 0.0;
    bool lineOpen = false;
    bool pending = false;  // an update not drawn yet
};
