#pragma once

// Ctrl+C during a job: while an InterruptRequest lives, SIGINT only sets a flag, which the job's
// loop reads between turns of the message loop; the job then ends as any other end, closing its
// ports and finishing its trace. A second Ctrl+C ends the program at once.
class InterruptRequest final
{
public:
    InterruptRequest();
    ~InterruptRequest();

    static bool wasMade() noexcept;

private:
    using Handler = void (*) (int);
    Handler previous;

    InterruptRequest (const InterruptRequest&) = delete;
    InterruptRequest& operator= (const InterruptRequest&) = delete;
};
