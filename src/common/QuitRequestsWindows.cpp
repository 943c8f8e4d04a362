#include "QuitRequests.h"

#include "TemporaryFiles.h"

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <windows.h>

namespace
{
// Windows delivers the console's requests to a handler thread of its own, never as a signal, so
// the handler may take its time; the state is still kept to atomics, since the thread that waits
// reads it meanwhile.
std::atomic<bool> handlerTakes { false };
std::atomic<bool> endsAtOnce { false };
std::atomic<int> requestingSignal { 0 };
std::atomic<bool> ownRequestMade { false };
std::atomic<bool> requestedInterrupt { false };
std::atomic<bool> requestedTermination { false };
std::atomic<int> requestsMade { 0 };
std::atomic<bool> aTakerLives { false };
HANDLE requestEvent = nullptr;

[[noreturn]] void endAtOnce (int signal) noexcept
{
    TemporaryFiles::removeAllNow();
    std::_Exit (128 + signal);
}

// Ctrl+C and Ctrl+Break interrupt; closing the console ends (and Windows ends the process soon
// after the handler returns).
int signalOf (DWORD event) noexcept
{
    switch (event)
    {
        case CTRL_C_EVENT:
        case CTRL_BREAK_EVENT: return SIGINT;
        case CTRL_CLOSE_EVENT: return SIGTERM;
        default: return 0;
    }
}

BOOL WINAPI onConsoleEvent (DWORD event)
{
    const int signal = signalOf (event);

    if (signal == 0)
        return FALSE;

    if (! handlerTakes)
    {
        if (endsAtOnce)
            endAtOnce (signal);

        return FALSE; // the system's default: the process ends
    }

    auto& requested = signal == SIGINT ? requestedInterrupt : requestedTermination;

    if (requested.exchange (true))
        endAtOnce (signal);

    int none = 0;

    if (! ownRequestMade)
        requestingSignal.compare_exchange_strong (none, signal);

    ++requestsMade;
    ::SetEvent (requestEvent);
    return TRUE;
}

void installHandlerOnce()
{
    static const bool installed = []
    {
        requestEvent = ::CreateEventW (nullptr, FALSE, FALSE, nullptr);
        return ::SetConsoleCtrlHandler (onConsoleEvent, TRUE) != 0;
    }();

    (void) installed;
}
} // namespace

QuitRequests::QuitRequests (Kinds)
{
    if (aTakerLives.exchange (true))
        return;

    installHandlerOnce();
    requestingSignal = 0;
    ownRequestMade = false;
    requestedInterrupt = false;
    requestedTermination = false;
    requestsMade = 0;
    ::ResetEvent (requestEvent);
    handlerTakes = true;
    taking = true;
}

QuitRequests::~QuitRequests()
{
    if (! taking)
        return;

    handlerTakes = false;
    aTakerLives = false;
}

bool QuitRequests::wereMade() const noexcept
{
    return taking && (requestingSignal != 0 || ownRequestMade);
}

int QuitRequests::firstSignal() const noexcept
{
    return taking ? requestingSignal.load() : 0;
}

int QuitRequests::take()
{
    if (! taking)
        return 0;

    return requestsMade.exchange (0);
}

bool QuitRequests::waitFor (std::chrono::milliseconds time)
{
    if (! taking)
        return false;

    if (take() > 0)
        return true;

    ::WaitForSingleObject (requestEvent, (DWORD) time.count());
    return take() > 0;
}

void QuitRequests::request()
{
    if (! taking)
        return;

    if (requestingSignal == 0)
        ownRequestMade = true;

    ++requestsMade;
    ::SetEvent (requestEvent);
}

void QuitRequests::endAtOnceOnRequests()
{
    installHandlerOnce();
    endsAtOnce = true;
}

const char* QuitRequests::nameOf (int signal) noexcept
{
    switch (signal)
    {
        case SIGINT: return "SIGINT";
        case SIGTERM: return "SIGTERM";
        default: return "a signal";
    }
}
