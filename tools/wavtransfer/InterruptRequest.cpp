#include "InterruptRequest.h"

#include <csignal>

namespace
{
volatile std::sig_atomic_t requestingSignal = 0;

bool isClosedOutput (int signal) noexcept
{
#ifdef SIGPIPE
    return signal == SIGPIPE;
#else
    (void) signal;
    return false;
#endif
}

extern "C" void requestInterrupt (int signal)
{
    if (requestingSignal == 0)
        requestingSignal = signal;

    // A closed standard output stays closed: every later write would raise SIGPIPE again, and the
    // job must still end in order. Writes now fail quietly instead.
    std::signal (signal, isClosedOutput (signal) ? SIG_IGN : SIG_DFL);
}

// Windows has neither SIGHUP nor SIGPIPE.
constexpr int endingSignals[] = {
    SIGINT,
    SIGTERM,
#ifdef SIGHUP
    SIGHUP,
#endif
#ifdef SIGPIPE
    SIGPIPE,
#endif
};
} // namespace

InterruptRequest::InterruptRequest()
{
    requestingSignal = 0;

    for (const auto signal : endingSignals)
    {
        signals[count] = signal;
        previous[count] = std::signal (signal, requestInterrupt);
        ++count;
    }
}

InterruptRequest::~InterruptRequest()
{
    for (int i = 0; i < count; ++i)
        if (! (isClosedOutput (signals[i]) && isClosedOutput (requestingSignal)))
            std::signal (signals[i], previous[i]);
}

bool InterruptRequest::wasMade() noexcept
{
    return requestingSignal != 0;
}

int InterruptRequest::signalNumber() noexcept
{
    return (int) requestingSignal;
}
