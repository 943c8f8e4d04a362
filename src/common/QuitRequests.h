#pragma once

#include <chrono>

// The system's requests to end the program, taken the same way by the window, `wavtransfer
// program` and `wavtransfer module`: Ctrl+C (SIGINT), SIGTERM from a service manager or `kill`,
// SIGHUP when the terminal closes, and, for a command whose output someone reads, SIGPIPE when
// that reader went away (`| head -c1`). On Windows: Ctrl+C and Ctrl+Break (taken as SIGINT) and
// the console's close (taken as SIGTERM).
//
// While a QuitRequests lives, the first request of each kind is only noted: the handler records
// the signal and wakes whoever waits (a byte into a pipe on Linux, an event on Windows), and the
// program ends in order, closing its ports and saying how far it got. A second request of the
// same kind ends the program at once, for a user whose program no longer ends by itself. A closed
// output stays closed: every later write would raise SIGPIPE again, so later ones are ignored.
//
// Outside a QuitRequests, wavtransfer's other commands end at once (endAtOnceOnRequests). Ending
// at once removes the temporary files of the outputs being written, so that no hidden file of up
// to 28 MB is left behind, and exits with 128 + the signal, as a shell reports a program ended by
// it (130 for Ctrl+C).
class QuitRequests final
{
public:
    enum class Kinds
    {
        fromTheSystem,            // SIGINT, SIGTERM, SIGHUP: the window
        alsoAClosedOutput         // and SIGPIPE: a command whose output is read
    };

    // Takes the requests for as long as it lives. One lives at a time; another made meanwhile
    // takes nothing (isTaking says so).
    explicit QuitRequests (Kinds kinds);

    // Gives the requests back to what took them before: ending at once, or the system's default.
    ~QuitRequests();

    bool isTaking() const noexcept { return taking; }

    // Whether a request came, from the system or from the program itself.
    bool wereMade() const noexcept;

    // The signal of the first request (SIGINT for Ctrl+C), or 0 when there was none or the first
    // was the program's own.
    int firstSignal() const noexcept;

    // Waits until a request comes that was not taken yet, for at most the time (less when another
    // signal interrupts the wait); true when one came. Every request that came is taken.
    bool waitFor (std::chrono::milliseconds time);

    // The requests that came since the last take: how many. Nothing waits.
    int take();

    // The program's own request to end, taken by the same road as the system's: whoever waits is
    // woken, and the window's message loop sees it at its top.
    void request();

#ifndef _WIN32
    // Becomes readable with each request, for an event loop to watch; take() empties it.
    int wakeDescriptor() const noexcept;
#endif

    // wavtransfer's way outside a job: a request ends the program at once (see above). Installed
    // once, for the whole run.
    static void endAtOnceOnRequests();

    // "SIGINT", "SIGTERM", "SIGHUP" or "SIGPIPE".
    static const char* nameOf (int signal) noexcept;

    QuitRequests (const QuitRequests&) = delete;
    QuitRequests& operator= (const QuitRequests&) = delete;

private:
    bool taking = false;
};
