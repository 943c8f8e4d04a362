#include "TerminalProgress.h"

#include <cstdlib>
#include <limits>

#if ! JUCE_WINDOWS
 #include <sys/ioctl.h>
 #include <unistd.h>
#else
 #include <io.h>
 #include <windows.h>
#endif

namespace
{
constexpr int widestBar = 40;
constexpr int narrowestBar = 10;

// The room the details usually take ("100%  24.8 MiB of 24.8 MiB  23.5 MiB/s  0:01 left"): the
// bar's width is worked out from it, so that it stays the same while the details change.
constexpr int detailsRoom = 48;

constexpr int plainBar = 20;
constexpr double redrawIntervalMs = 100.0;

const char* ansiColourFor (juce::Colour colour)
{
    if (colour.getRed() > colour.getGreen())
        return "\x1b[31m";

    return "\x1b[32m";
}

int terminalWidth()
{
   #if JUCE_WINDOWS
    CONSOLE_SCREEN_BUFFER_INFO info;

    if (GetConsoleScreenBufferInfo (GetStdHandle (STD_OUTPUT_HANDLE), &info))
        return info.srWindow.Right - info.srWindow.Left + 1;
   #else
    winsize size {};

    if (::ioctl (STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
        return size.ws_col;
   #endif

    if (const auto* columns = std::getenv ("COLUMNS"))
        if (const auto value = std::atoi (columns); value > 0)
            return value;

    return 80;
}

bool standardOutputIsATerminal()
{
   #if JUCE_WINDOWS
    return _isatty (_fileno (stdout)) != 0;
   #else
    return ::isatty (STDOUT_FILENO) != 0;
   #endif
}
} // namespace

TerminalStyle TerminalStyle::ofStandardOutput()
{
    TerminalStyle style;
    style.isTerminal = standardOutputIsATerminal();
    style.width = style.isTerminal ? terminalWidth() : 80;

    // NO_COLOR: set to anything but the empty text, no colour (no-color.org).
    const auto* noColour = std::getenv ("NO_COLOR");
    style.colour = style.isTerminal && (noColour == nullptr || *noColour == 0);
    return style;
}

TerminalProgress::TerminalProgress (std::ostream& outToUse, TerminalStyle styleToUse, Clock clockToUse)
    : out (outToUse),
      style (styleToUse),
      clock (clockToUse ? std::move (clockToUse) : Clock ([] { return juce::Time::getMillisecondCounterHiRes(); }))
{
}

juce::String TerminalProgress::formatBytes (double bytes)
{
    if (bytes >= 1024.0 * 1024.0)
        return juce::String (bytes / (1024.0 * 1024.0), 1) + " MiB";

    if (bytes >= 1024.0)
        return juce::String (bytes / 1024.0, 1) + " KiB";

    return juce::String ((juce::int64) bytes) + " B";
}

juce::String TerminalProgress::formatDuration (double seconds)
{
    const auto whole = (juce::int64) std::ceil (juce::jmax (0.0, seconds));
    return juce::String (whole / 60) + ":" + juce::String (whole % 60).paddedLeft ('0', 2);
}

void TerminalProgress::show (juce::Colour newColour, const juce::String& text, double newFraction,
                             juce::int64 newBytesDone, juce::int64 newBytesTotal)
{
    const auto now = clock();

    if (text != phase || newColour != colour)
    {
        endLine();
        phase = text;
        colour = newColour;
        firstBytes = newBytesDone;
        firstTimeMs = now;
        lastDrawMs = 0.0;
        tenthsShown = -1;
    }

    fraction = juce::jlimit (0.0, 1.0, newFraction);
    bytesDone = juce::jmin (newBytesDone, newBytesTotal);
    bytesTotal = newBytesTotal;
    pending = true;

    // Both show the end of a phase; a terminal also redraws about ten times a second, a file or a
    // pipe gets a line at each further 10%.
    const auto tenths = (int) std::floor (fraction * 10.0 + 1e-9);
    const auto due = style.isTerminal ? now - lastDrawMs >= redrawIntervalMs : tenths > tenthsShown && tenths > 0;

    if (due || fraction >= 1.0)
    {
        lastDrawMs = now;
        tenthsShown = tenths;
        draw();
    }
}

juce::String TerminalProgress::describe() const
{
    juce::String details;
    details << juce::String (juce::roundToInt (fraction * 100.0)).paddedLeft (' ', 3) << "%  "
            << formatBytes ((double) bytesDone) << " of " << formatBytes ((double) bytesTotal);

    const auto seconds = (clock() - firstTimeMs) / 1000.0;

    if (seconds > 0.0 && bytesDone > firstBytes)
    {
        const auto bytesPerSecond = (double) (bytesDone - firstBytes) / seconds;
        details << "  " << formatBytes (bytesPerSecond) << "/s";

        if (bytesDone < bytesTotal)
            details << "  " << formatDuration ((double) (bytesTotal - bytesDone) / bytesPerSecond) << " left";
    }

    return details;
}

// The phase, a bar as wide as the line leaves room for, and the details; without the bar when
// even the narrowest one does not fit, and cut at the width as the last resort, since a line
// that wraps can no longer be redrawn in place.
juce::String TerminalProgress::fitted (const juce::String& details) const
{
    // Lines in a file or a pipe are never redrawn, and never cut.
    const auto usable = style.isTerminal ? juce::jmax (1, style.width - 1) : std::numeric_limits<int>::max();
    const auto barRoom = style.isTerminal ? usable - phase.length() - 4 - detailsRoom : plainBar;

    if (barRoom < narrowestBar)
        return (phase + "  " + details).substring (0, usable);

    const auto barWidth = juce::jmin (widestBar, barRoom);
    const auto filled = juce::roundToInt (fraction * barWidth);
    const auto line = phase + " [" + juce::String::repeatedString ("#", filled)
                      + juce::String::repeatedString ("-", barWidth - filled) + "] " + details;
    return line.substring (0, usable);
}

void TerminalProgress::draw()
{
    const auto line = fitted (describe());
    pending = false;

    if (style.isTerminal)
    {
        out << "\r";

        if (style.colour)
            out << ansiColourFor (colour) << line << "\x1b[0m";
        else
            out << line;

        out << "\x1b[K" << std::flush;
        lineOpen = true;
        return;
    }

    out << line << "\n" << std::flush;
}

void TerminalProgress::endLine()
{
    // A phase cut short still shows how far it came.
    if (pending)
        draw();

    if (lineOpen)
        out << "\n" << std::flush;

    lineOpen = false;
}
