#pragma once

// The few POSIX calls with which `wavtransfer module` waits for SIGINT and SIGTERM between its
// checks of the flash dump (sigemptyset, sigaddset, pthread_sigmask, sigtimedwait), made on
// Windows from the console's quit requests: Ctrl+C, Ctrl+Break and closing the console. Windows
// delivers those to a handler thread of its own, never as a blocked signal, so the handler only
// sets an event that sigtimedwait waits for. Included on Windows into that one file by
// tools/wavtransfer/CMakeLists.txt, so the command keeps one wait for both platforms.

#include <cerrno>
#include <csignal>
#include <ctime>
#include <pthread.h>
#include <windows.h>

using sigset_t = _sigset_t;

inline int sigemptyset (sigset_t* set)
{
    *set = 0;
    return 0;
}

inline int sigaddset (sigset_t* set, int signalNumber)
{
    *set |= (sigset_t) 1 << signalNumber;
    return 0;
}

#ifndef pthread_sigmask
 // winpthreads declares it as doing nothing; nothing needs blocking when no signal is delivered.
 #define pthread_sigmask(how, set, old) 0
#endif

#ifndef SIG_BLOCK
 #define SIG_BLOCK 0
#endif

namespace ConsoleQuitRequests
{
inline HANDLE requested()
{
    static const HANDLE event = []
    {
        const auto created = ::CreateEventW (nullptr, FALSE, FALSE, nullptr);

        ::SetConsoleCtrlHandler ([] (DWORD type) -> BOOL
        {
            if (type != CTRL_C_EVENT && type != CTRL_BREAK_EVENT && type != CTRL_CLOSE_EVENT)
                return FALSE;

            ::SetEvent (requested());
            return TRUE;
        }, TRUE);

        return created;
    }();

    return event;
}
} // namespace ConsoleQuitRequests

// SIGINT when a quit request came within the time; -1 with errno EAGAIN otherwise.
inline int sigtimedwait (const sigset_t* set, void*, const timespec* timeout)
{
    if ((*set & ((sigset_t) 1 << SIGINT)) == 0)
        return -1;

    const auto milliseconds = (DWORD) (timeout->tv_sec * 1000 + timeout->tv_nsec / 1000000);

    if (::WaitForSingleObject (ConsoleQuitRequests::requested(), milliseconds) == WAIT_OBJECT_0)
        return SIGINT;

    errno = EAGAIN;
    return -1;
}
