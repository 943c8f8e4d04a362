#pragma once

#include <functional>

// Turns the system's requests to quit into a call on the message thread: SIGTERM and SIGINT
// (Ctrl+C in a terminal) on Linux, where the signal handler only writes one byte into a pipe that
// the message loop watches, so no work is done inside the handler (QuitSignalsPosix.cpp); Ctrl+C,
// Ctrl+Break and the console's close on Windows, whose handler runs on a thread of the system's
// and posts the call (QuitSignalsWindows.cpp). A close of the window comes through JUCE itself.
class QuitSignals final
{
public:
    // Installs the handlers; onQuitRequested runs on the message thread once per delivered signal
    // (or console event) and once per requestQuit.
    explicit QuitSignals (std::function<void()> onQuitRequested);

    // The program's own request to quit, taken by the same road as a signal, so that the call
    // comes from the top of the message loop. A quit requested by a message handler that has run
    // a modal box (statuses 2 and 23) would otherwise wait for the next event: JUCE 7.0.5's Linux
    // loop keeps the callbacks of one round in one list, which the box's inner rounds empty, so
    // the outer round reports that nothing happened and sleeps with the quit message handled but
    // unchecked until the pointer moves. Without a pipe the call is made at once. On Windows the
    // call is posted to the message queue.
    void requestQuit();

    // Restores the previous handlers and stops watching the pipe.
    ~QuitSignals();

    QuitSignals (const QuitSignals&) = delete;
    QuitSignals& operator= (const QuitSignals&) = delete;

private:
    // Linux: reads what the signal handler wrote, and makes the call.
    void drainPipe();

    std::function<void()> onQuitRequested;
    bool installed = false;
};
