// seq-broker --socket PATH [--exit-with-parent]
//
// Plays the kernel's sequencer for processes that preload libseqstandin.so. It starts listening
// on a temporary name and then renames the socket to PATH, so whoever waits for PATH to appear
// can connect at once. It ends on SIGTERM or SIGINT and removes PATH.

#include "Broker.h"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace
{
    int listenOn (const std::string& path)
    {
        const auto bindingPath = path + ".binding";

        sockaddr_un address {};
        address.sun_family = AF_UNIX;

        if (bindingPath.size() >= sizeof (address.sun_path))
        {
            std::fprintf (stderr, "seq-broker: socket path too long: %s\n", path.c_str());
            return -1;
        }

        std::strcpy (address.sun_path, bindingPath.c_str());
        ::unlink (bindingPath.c_str());

        const int fd = ::socket (AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);

        if (fd < 0
            || ::bind (fd, reinterpret_cast<sockaddr*> (&address), sizeof (address)) != 0
            || ::listen (fd, 128) != 0
            || ::rename (bindingPath.c_str(), path.c_str()) != 0)
        {
            std::perror ("seq-broker");
            ::unlink (bindingPath.c_str());
            return -1;
        }

        return fd;
    }

    int stopSignals()
    {
        sigset_t signals;
        sigemptyset (&signals);
        sigaddset (&signals, SIGTERM);
        sigaddset (&signals, SIGINT);
        ::sigprocmask (SIG_BLOCK, &signals, nullptr);
        return ::signalfd (-1, &signals, SFD_NONBLOCK | SFD_CLOEXEC);
    }

    int usage()
    {
        std::fprintf (stderr, "usage: seq-broker --socket PATH [--exit-with-parent]\n");
        return 2;
    }
}

int main (int argc, char** argv)
{
    std::string socketPath;
    bool exitWithParent = false;

    for (int i = 1; i < argc; ++i)
    {
        const std::string argument = argv[i];

        if (argument == "--socket" && i + 1 < argc)
            socketPath = argv[++i];
        else if (argument == "--exit-with-parent")
            exitWithParent = true;
        else
            return usage();
    }

    if (socketPath.empty())
        return usage();

    std::signal (SIGPIPE, SIG_IGN);

    // Read the parent before anything can go wrong, so its death is noticed even if it is quick.
    const pid_t parent = exitWithParent ? ::getppid() : 0;
    const int stopFd = stopSignals();
    const int listenFd = listenOn (socketPath);

    if (stopFd < 0 || listenFd < 0)
        return 1;

    {
        torvesk::seq::Broker broker (listenFd, stopFd, parent);
        broker.run();
    }

    ::unlink (socketPath.c_str());
    return 0;
}
