#pragma once

#include <csignal>

// Wakes a thread from a read of a FunctionFS file that waits for the host: a handler that does
// nothing, installed without SA_RESTART, makes the read return EINTR. The device's threads that
// read ep0 and the OUT endpoint are ended so.
namespace WakeSignal
{
inline constexpr int number = SIGUSR1;

inline void install()
{
    struct sigaction action {};
    action.sa_handler = [] (int) {};
    sigemptyset (&action.sa_mask);
    action.sa_flags = 0;
    sigaction (number, &action, nullptr);
}
} // namespace WakeSignal
