#include "QuitRequests.h"

#include "TemporaryFiles.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace
{
constexpr int requestSignals[] = { SIGINT, SIGTERM, SIGHUP, SIGPIPE };
constexpr int kindCount = (int) std::size (requestSignals);

int kindOf (int signal) noexcept
{
    for (int i = 0; i < kindCount; ++i)
        if (requestSignals[i] == signal)
            return i;

    return -1;
}

// What the handler reads and writes: async-signal-safe state only.
volatile std::sig_atomic_t handlerTakes = 0;
volatile std::sig_atomic_t requestingSignal = 0;
volatile std::sig_atomic_t ownRequestMade = 0;
volatile std::sig_atomic_t requestedKinds[kindCount] {};
volatile std::sig_atomic_t closedOutputSeen = 0;
volatile std::sig_atomic_t pipeWriteEnd = -1;

int pipeReadEnd = -1;
bool endsAtOnce = false;
struct sigaction previous[kindCount] {};
bool installedKinds[kindCount] {};
std::atomic<bool> aTakerLives { false };

[[noreturn]] void endAtOnce (int signal) noexcept
{
    TemporaryFiles::removeAllNow();
    ::_exit (128 + signal);
}

void wake() noexcept
{
    const char byte = 'q';

    if (pipeWriteEnd >= 0)
        [[maybe_unused]] auto written = ::write (pipeWriteEnd, &byte, 1);
}

extern "C" void onRequestSignal (int signal)
{
    const int savedErrno = errno;
    const int kind = kindOf (signal);

    if (signal == SIGPIPE && closedOutputSeen)
        return; // writes now fail quietly instead

    if (! handlerTakes || kind < 0 || requestedKinds[kind])
        endAtOnce (signal);

    requestedKinds[kind] = 1;
    closedOutputSeen = closedOutputSeen || signal == SIGPIPE;

    if (requestingSignal == 0 && ! ownRequestMade)
        requestingSignal = signal;

    wake();
    errno = savedErrno;
}

struct sigaction handlerAction()
{
    struct sigaction action {};
    action.sa_handler = onRequestSignal;
    sigemptyset (&action.sa_mask);
    action.sa_flags = SA_RESTART;
    return action;
}

bool makeNonBlockingPipe (int ends[2])
{
    if (::pipe (ends) != 0)
        return false;

    for (int i = 0; i < 2; ++i)
    {
        ::fcntl (ends[i], F_SETFL, ::fcntl (ends[i], F_GETFL) | O_NONBLOCK);
        ::fcntl (ends[i], F_SETFD, FD_CLOEXEC);
    }

    return true;
}
} // namespace

QuitRequests::QuitRequests (Kinds kinds)
{
    int ends[2];

    if (aTakerLives.exchange (true))
        return;

    if (! makeNonBlockingPipe (ends))
    {
        aTakerLives = false;
        return;
    }

    pipeReadEnd = ends[0];
    pipeWriteEnd = ends[1];
    requestingSignal = 0;
    ownRequestMade = 0;

    for (auto& requested : requestedKinds)
        requested = 0;

    handlerTakes = 1;
    taking = true;

    const auto action = handlerAction();

    for (int i = 0; i < kindCount; ++i)
    {
        installedKinds[i] = requestSignals[i] != SIGPIPE || kinds == Kinds::alsoAClosedOutput;

        if (installedKinds[i])
            ::sigaction (requestSignals[i], &action, &previous[i]);
    }
}

QuitRequests::~QuitRequests()
{
    if (! taking)
        return;

    for (int i = 0; i < kindCount; ++i)
    {
        if (! installedKinds[i])
            continue;

        if (requestSignals[i] == SIGPIPE && closedOutputSeen)
            std::signal (SIGPIPE, SIG_IGN); // the output is still closed
        else
            ::sigaction (requestSignals[i], &previous[i], nullptr);
    }

    handlerTakes = 0;

    const int writeEnd = pipeWriteEnd;
    pipeWriteEnd = -1;
    ::close (writeEnd);
    ::close (pipeReadEnd);
    pipeReadEnd = -1;
    aTakerLives = false;
}

bool QuitRequests::wereMade() const noexcept
{
    return taking && (requestingSignal != 0 || ownRequestMade != 0);
}

int QuitRequests::firstSignal() const noexcept
{
    return taking ? (int) requestingSignal : 0;
}

int QuitRequests::take()
{
    if (! taking)
        return 0;

    char buffer[64];
    int count = 0;

    for (;;)
    {
        const auto got = ::read (pipeReadEnd, buffer, sizeof (buffer));

        if (got > 0)
            count += (int) got;
        else if (got < 0 && errno == EINTR)
            continue;
        else
            break;
    }

    return count;
}

bool QuitRequests::waitFor (std::chrono::milliseconds time)
{
    if (! taking)
        return false;

    if (take() > 0)
        return true;

    pollfd readable { pipeReadEnd, POLLIN, 0 };
    ::poll (&readable, 1, (int) time.count());
    return take() > 0;
}

void QuitRequests::request()
{
    if (! taking)
        return;

    if (requestingSignal == 0)
        ownRequestMade = 1;

    wake();
}

int QuitRequests::wakeDescriptor() const noexcept
{
    return pipeReadEnd;
}

void QuitRequests::endAtOnceOnRequests()
{
    if (endsAtOnce)
        return;

    endsAtOnce = true;
    const auto action = handlerAction();

    for (const auto signal : requestSignals)
        ::sigaction (signal, &action, nullptr);
}

const char* QuitRequests::nameOf (int signal) noexcept
{
    switch (signal)
    {
        case SIGINT: return "SIGINT";
        case SIGTERM: return "SIGTERM";
        case SIGHUP: return "SIGHUP";
        case SIGPIPE: return "SIGPIPE";
        default: return "a signal";
    }
}
