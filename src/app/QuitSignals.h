#pragma once

#include <functional>

// Turns SIGTERM (the system asking the program to quit) and SIGINT (Ctrl+C in a terminal) into a
// call on the message thread. The signal handler only writes one byte into a pipe; the message
// loop watches the other end and makes the call, so no work is done inside the handler.
class QuitSignals final
{
public:
    // Installs the handlers; onQuitRequested runs on the message thread once per delivered signal.
    explicit QuitSignals (std::function<void()> onQuitRequested);

    // Restores the previous handlers and stops watching the pipe.
    ~QuitSignals();

    QuitSignals (const QuitSignals&) = delete;
    QuitSignals& operator= (const QuitSignals&) = delete;

private:
    void drainPipe();

    std::function<void()> onQuitRequested;
    bool installed = false;
};
