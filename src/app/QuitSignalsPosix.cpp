#include "QuitSignals.h"

#include <juce_events/juce_events.h>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace
{
// The write end is read by the handler, which may only touch async-signal-safe state.
volatile std::sig_atomic_t pipeWriteEnd = -1;
int pipeReadEnd = -1;

struct sigaction previousTerm {};
struct sigaction previousInt {};

extern "C" void onQuitSignal (int)
{
    const int savedErrno = errno;
    const char byte = 'q';

    if (pipeWriteEnd >= 0)
        [[maybe_unused]] auto written = ::write (pipeWriteEnd, &byte, 1);

    errno = savedErrno;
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

QuitSignals::QuitSignals (std::function<void()> callback)
    : onQuitRequested (std::move (callback))
{
    int ends[2];

    if (pipeReadEnd >= 0 || ! makeNonBlockingPipe (ends))
        return;

    pipeReadEnd = ends[0];
    pipeWriteEnd = ends[1];

    juce::LinuxEventLoop::registerFdCallback (pipeReadEnd, [this] (int) { drainPipe(); });

    struct sigaction action {};
    action.sa_handler = onQuitSignal;
    sigemptyset (&action.sa_mask);
    action.sa_flags = SA_RESTART;

    ::sigaction (SIGTERM, &action, &previousTerm);
    ::sigaction (SIGINT, &action, &previousInt);
    installed = true;
}

QuitSignals::~QuitSignals()
{
    if (! installed)
        return;

    ::sigaction (SIGTERM, &previousTerm, nullptr);
    ::sigaction (SIGINT, &previousInt, nullptr);

    juce::LinuxEventLoop::unregisterFdCallback (pipeReadEnd);

    const int writeEnd = pipeWriteEnd;
    pipeWriteEnd = -1;
    ::close (writeEnd);
    ::close (pipeReadEnd);
    pipeReadEnd = -1;
}

void QuitSignals::requestQuit()
{
    const char byte = 'q';

    if (installed && ::write (pipeWriteEnd, &byte, 1) == 1)
        return;

    if (onQuitRequested)
        onQuitRequested();
}

void QuitSignals::drainPipe()
{
    char buffer[64];
    bool anySignal = false;

    while (::read (pipeReadEnd, buffer, sizeof (buffer)) > 0)
        anySignal = true;

    if (anySignal && onQuitRequested)
        onQuitRequested();
}
