#include "PeerProcess.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace torvesk::test
{

PeerProcess::PeerProcess (const std::vector<std::string>& arguments)
{
    int input[2], output[2];

    if (::pipe2 (input, O_CLOEXEC) != 0 || ::pipe2 (output, O_CLOEXEC) != 0)
        throw std::runtime_error ("pipe2 failed");

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_adddup2 (&actions, input[0], 0);
    posix_spawn_file_actions_adddup2 (&actions, output[1], 1);

    std::vector<std::string> all { TORVESK_SEQ_PEER_PATH };
    all.insert (all.end(), arguments.begin(), arguments.end());

    std::vector<char*> argv;

    for (auto& argument : all)
        argv.push_back (const_cast<char*> (argument.c_str()));

    argv.push_back (nullptr);

    const int error = ::posix_spawn (&child, all.front().c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy (&actions);
    ::close (input[0]);
    ::close (output[1]);
    toPeer = input[1];
    fromPeer = output[0];

    if (error != 0)
    {
        child = -1;
        throw std::runtime_error ("cannot start seq-test-peer");
    }
}

PeerProcess::~PeerProcess()
{
    closeInput();

    if (! waitForExit (std::chrono::seconds (5)))
    {
        signal (SIGKILL);
        waitForExit (std::chrono::seconds (5));
    }

    if (fromPeer >= 0)
        ::close (fromPeer);
}

std::optional<std::string> PeerProcess::readLine (std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;

    for (;;)
    {
        if (const auto newline = unread.find ('\n'); newline != std::string::npos)
        {
            auto line = unread.substr (0, newline);
            unread.erase (0, newline + 1);
            return line;
        }

        const auto left = std::chrono::duration_cast<std::chrono::milliseconds> (deadline - std::chrono::steady_clock::now());

        if (left.count() <= 0)
            return std::nullopt;

        pollfd descriptor { fromPeer, POLLIN, 0 };

        if (::poll (&descriptor, 1, (int) left.count()) <= 0)
            continue;

        char buffer[4096];
        const auto count = ::read (fromPeer, buffer, sizeof (buffer));

        if (count <= 0)
            return std::nullopt;

        unread.append (buffer, (std::size_t) count);
    }
}

void PeerProcess::closeInput()
{
    if (toPeer >= 0)
        ::close (toPeer);

    toPeer = -1;
}

void PeerProcess::signal (int number)
{
    if (child > 0 && ! reaped)
        ::kill (child, number);
}

std::optional<int> PeerProcess::waitForExit (std::chrono::milliseconds timeout)
{
    static std::optional<int> noStatus;
    const auto deadline = std::chrono::steady_clock::now() + timeout;

    if (child <= 0)
        return noStatus;

    while (! reaped)
    {
        int status = 0;

        if (::waitpid (child, &status, WNOHANG) == child)
        {
            reaped = true;
            return WIFEXITED (status) ? WEXITSTATUS (status) : 128 + WTERMSIG (status);
        }

        if (std::chrono::steady_clock::now() > deadline)
            return noStatus;

        std::this_thread::sleep_for (std::chrono::milliseconds (2));
    }

    return 0;
}

} // namespace torvesk::test
