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

int terminalWidth (int fd)
{
   #if JUCE_WINDOWS
    CONSOLE_SCREEN_BUFFER_INFO info;

    if (GetConsoleScreenBufferInfo (GetStdHandle (fd == 2 ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE), &info))
        return info.srWindow.Right - info.srWindow.Left + 1;
   #else
    winsize size {};

    if (::ioctl (fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
        return size.ws_col;
   #endif

    if (const auto* columns = std::getenv ("COLUMNS"))
        if (const auto value = std::atoi (columns); value > 0)
            return value;

    return 80;
}

bool isATerminal (int fd)
{
   #if JUCE_WINDOWS
    return _isatty (fd) != 0;
   #else
    return ::isatty (fd) != 0;
   #endif
}

TerminalStyle styleOf (int fd)
{
    TerminalStyle style;
    style.isTerminal = isATerminal (fd);
    style.width = style.isTerminal ? terminalWidth (fd) : 80;
    style.colour = TerminalStyle::allowsColour (style.isTerminal, std::getenv ("TERM"), std::getenv ("NO_COLOR"));
    return style;
}
} // namespace

TerminalStyle TerminalStyle::ofStandardOutput()
{
    return styleOf (1);
}

TerminalStyle TerminalStyle::ofStandardError()
{
    return styleOf (2);
}

bool TerminalStyle::allowsColour (bool isTerminal, const char* term, const char* noColour)
{
    const auto dumb = term != nullptr && juce::String (term) == "dumb";
    const auto refused = noColour != nullptr && *noColour != 0;
    return isTerminal && ! dumb && ! refused;
}

TerminalProgress::TerminalProgress (std::ostream& outToUse, TerminalStyle styleToUse, Clock clockToUse)
    : out (outToUse),
      style (styleToUse),
      clock (clockToUse ? std::move (clockToUse) : Clock ([] { return juce::Time::getMillisecondCounterHiRes(); }))
{
}

juce::String TerminalProgress::formatPercent (double fraction)
{
    return juce::String (juce::roundToInt (juce::jlimit (0.0, 1.0, fraction) * 100.0)) + "%";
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

// The figures, most needed first: the percentage, the bytes, the time left, the speed.
juce::StringArray TerminalProgress::describe() const
{
    juce::StringArray details;
    details.add (formatPercent (fraction).paddedLeft (' ', 4));
    details.add (formatBytes ((double) bytesDone) + " of " + formatBytes ((double) bytesTotal));

    const auto seconds = (clock() - firstTimeMs) / 1000.0;

    if (seconds > 0.0 && bytesDone > firstBytes)
    {
        const auto bytesPerSecond = (double) (bytesDone - firstBytes) / seconds;
        details.add (formatBytes (bytesPerSecond) + "/s");

        if (bytesDone < bytesTotal)
            details.add (formatDuration ((double) (bytesTotal - bytesDone) / bytesPerSecond) + " left");
    }

    return details;
}

// The phase, a bar as wide as the line leaves room for, and the figures. Where the line is short,
// the bar gives way first, narrower and then gone; then the figures go whole, the speed first,
// then the time left and the bytes, so that no figure is shown cut. Cut at the width only as the
// last resort, since a line that wraps can no longer be redrawn in place.
juce::String TerminalProgress::fitted (const juce::StringArray& pieces) const
{
    const auto join = [] (const juce::StringArray& figures) { return figures.joinIntoString ("  "); };
    const auto withBar = [this, &join] (const juce::StringArray& figures, int barWidth)
    {
        const auto filled = juce::roundToInt (fraction * barWidth);
        return phase + " [" + juce::String::repeatedString ("#", filled)
               + juce::String::repeatedString ("-", barWidth - filled) + "] " + join (figures);
    };

    // Lines in a file or a pipe are never redrawn, and never cut.
    if (! style.isTerminal)
        return withBar (pieces, plainBar);

    const auto usable = juce::jmax (1, style.width - 1);
    const auto barAround = phase.length() + 4;

    // The bar keeps the width the usual figures leave, and narrows only for figures longer than those.
    if (const auto usualRoom = usable - barAround - detailsRoom; usualRoom >= narrowestBar)
    {
        const auto barWidth = juce::jmin (widestBar, usualRoom, usable - barAround - join (pieces).length());

        if (barWidth >= narrowestBar)
            return withBar (pieces, barWidth);
    }

    // Without the bar, the figures in the order they go: the speed, the time left, the bytes.
    auto figures = pieces;
    auto line = phase + "  " + join (figures);

    for (const auto* goes : { "/s", " left", " of " })
    {
        if (line.length() <= usable)
            return line;

        for (int i = figures.size(); --i > 0;)
            if (figures[i].contains (goes))
                figures.remove (i);

        line = phase + "  " + join (figures);
    }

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
