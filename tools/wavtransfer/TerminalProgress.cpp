#include "TerminalProgress.h"

namespace
{
constexpr int barWidth = 30;
constexpr double redrawIntervalMs = 100.0;

const char* ansiColourFor (juce::Colour colour)
{
    if (colour.getRed() > colour.getGreen())
        return "\x1b[31m";

    return "\x1b[32m";
}
} // namespace

TerminalProgress::TerminalProgress (std::ostream& outToUse, bool isTerminalToUse)
    : out (outToUse), isTerminal (isTerminalToUse)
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

void TerminalProgress::show (juce::Colour newColour, const juce::String& text, double newFraction,
                             juce::int64 newBytesDone, juce::int64 newBytesTotal)
{
    const auto now = juce::Time::getMillisecondCounterHiRes();

    if (text != phase || newColour != colour)
    {
        endLine();
        phase = text;
        colour = newColour;
        firstBytes = newBytesDone;
        firstTimeMs = now;
        lastDrawMs = 0.0;
    }

    fraction = juce::jlimit (0.0, 1.0, newFraction);
    bytesDone = juce::jmin (newBytesDone, newBytesTotal);
    bytesTotal = newBytesTotal;

    // On a terminal the line is redrawn about ten times a second; into a file or a pipe only the
    // end of each phase is written, one line each. Both always show the end of a phase.
    const auto redrawDue = isTerminal && now - lastDrawMs >= redrawIntervalMs;

    pending = true;

    if (redrawDue || fraction >= 1.0)
    {
        lastDrawMs = now;
        draw();
    }
}

void TerminalProgress::draw()
{
    const auto filled = juce::roundToInt (fraction * barWidth);
    juce::String line;
    line << phase << " [" << juce::String::repeatedString ("#", filled)
         << juce::String::repeatedString ("-", barWidth - filled) << "] "
         << juce::String (juce::roundToInt (fraction * 100.0)).paddedLeft (' ', 3) << "%  "
         << formatBytes ((double) bytesDone) << " of " << formatBytes ((double) bytesTotal);

    const auto seconds = (juce::Time::getMillisecondCounterHiRes() - firstTimeMs) / 1000.0;

    if (seconds > 0.0 && bytesDone > firstBytes)
        line << "  " << formatBytes ((double) (bytesDone - firstBytes) / seconds) << "/s";

    pending = false;

    if (isTerminal)
    {
        out << "\r" << ansiColourFor (colour) << line << "\x1b[0m\x1b[K" << std::flush;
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
