#pragma once

// A job ended from outside: while an InterruptRequest lives, Ctrl+C (SIGINT), SIGTERM, SIGHUP (the
// terminal closed) and SIGPIPE (standard output closed, as by `| head -c1`) only set a flag, which
// the job's loop reads between turns of the message loop; the job then ends as any other end,
// closing its ports and finishing its trace, and says how far it got on stderr. A second signal
// of the same kind ends the program at once.
class InterruptRequest final
{
public:
    InterruptRequest();
    ~InterruptRequest();

    static bool wasMade() noexcept;

    // The signal that asked for the end, or 0; the exit code is 128 plus it, as a shell reports
    // a program ended by that signal.
    static int signalNumber() noexcept;

private:
    using Handler = void (*) (int);
    static constexpr int maxSignals = 4;
    int signals[maxSignals] {};
    Handler previous[maxSignals] {};
    int count = 0;

    InterruptRequest (const InterruptRequest&) = delete;
    InterruptRequest& operator= (const InterruptRequest&) = delete;
};
