#include "InterruptRequest.h"

#include <csignal>

namespace
{
volatile std::sig_atomic_t interruptRequested = 0;

extern "C" void requestInterrupt (int)
{
    interruptRequested = 1;
    std::signal (SIGINT, SIG_DFL);
}
} // namespace

InterruptRequest::InterruptRequest()
{
    interruptRequested = 0;
    previous = std::signal (SIGINT, requestInterrupt);
}

InterruptRequest::~InterruptRequest()
{
    std::signal (SIGINT, previous);
}

bool InterruptRequest::wasMade() noexcept
{
    return interruptRequested != 0;
}
