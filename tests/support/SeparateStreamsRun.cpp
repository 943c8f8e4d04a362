#include "SeparateStreamsRun.h"

#include "ProcessEnvironment.h"

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

SeparateStreamsRun runWithSeparateStreams (const std::vector<std::string>& command, const juce::StringArray& settings,
                                           const juce::File& workingDirectory, int timeoutMs)
{
    SeparateStreamsRun run;
    int outPipe[2], errPipe[2];

    if (command.empty() || ::pipe2 (outPipe, O_CLOEXEC) != 0)
        return run;

    if (::pipe2 (errPipe, O_CLOEXEC) != 0)
    {
        ::close (outPipe[0]);
        ::close (outPipe[1]);
        return run;
    }

    ExecVectors exec (command, settings);
    const auto directory = workingDirectory.getFullPathName().toStdString();

    const auto pid = ::fork();

    if (pid == 0)
    {
        // No terminal on stdin: the program must not wait for one.
        const auto nothing = ::open ("/dev/null", O_RDONLY);
        ::dup2 (nothing, STDIN_FILENO);
        ::dup2 (outPipe[1], STDOUT_FILENO);
        ::dup2 (errPipe[1], STDERR_FILENO);

        if (! directory.empty() && ::chdir (directory.c_str()) != 0)
            ::_exit (126);

        ::execve (exec.argv()[0], exec.argv(), exec.envp());
        ::_exit (127);
    }

    ::close (outPipe[1]);
    ::close (errPipe[1]);

    pollfd streams[] = { { outPipe[0], POLLIN, 0 }, { errPipe[0], POLLIN, 0 } };
    std::string* targets[] = { &run.out, &run.err };
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    int open = 2;

    while (pid > 0 && open > 0 && juce::Time::getMillisecondCounter() < deadline)
    {
        if (::poll (streams, 2, 100) <= 0)
            continue;

        for (int i = 0; i < 2; ++i)
        {
            if (streams[i].fd < 0 || (streams[i].revents & (POLLIN | POLLHUP)) == 0)
                continue;

            char buffer[65536];
            const auto got = ::read (streams[i].fd, buffer, sizeof (buffer));

            if (got > 0)
            {
                targets[i]->append (buffer, (size_t) got);
                continue;
            }

            ::close (streams[i].fd);
            streams[i].fd = -1;
            --open;
        }
    }

    for (auto& stream : streams)
        if (stream.fd >= 0)
            ::close (stream.fd);

    if (pid <= 0)
        return run;

    if (open > 0)
        ::kill (pid, SIGKILL);

    int status = 0;

    if (::waitpid (pid, &status, 0) == pid)
    {
        if (WIFEXITED (status) && open == 0)
            run.exitCode = WEXITSTATUS (status);
        else if (WIFSIGNALED (status))
            run.endingSignal = WTERMSIG (status);
    }

    return run;
}
