#include "ChildProgram.h"
#include "ProcessEnvironment.h"

#include <csignal>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

ChildProgram::ChildProgram (const juce::StringArray& command, const juce::StringArray& settings)
{
    int pipeFds[2];

    // Close-on-exec, so that no other process started later holds (and reads) this pipe.
    if (command.isEmpty() || ::pipe2 (pipeFds, O_CLOEXEC) != 0)
        return;

    std::vector<std::string> arguments;

    for (const auto& argument : command)
        arguments.push_back (argument.toStdString());

    ExecVectors exec (std::move (arguments), settings);

    childPid = ::fork();

    if (childPid == 0)
    {
        ::dup2 (pipeFds[1], STDOUT_FILENO);
        ::dup2 (pipeFds[1], STDERR_FILENO);
        ::close (pipeFds[0]);
        ::close (pipeFds[1]);
        ::execve (exec.argv()[0], exec.argv(), exec.envp());
        ::_exit (127);
    }

    ::close (pipeFds[1]);

    if (childPid < 0)
    {
        ::close (pipeFds[0]);
        return;
    }

    reader = std::thread ([this, fd = pipeFds[0]] { collectOutput (fd); });
}

ChildProgram::~ChildProgram()
{
    if (childPid > 0 && ! exited)
    {
        ::kill (childPid, SIGKILL);
        ::waitpid (childPid, nullptr, 0);
    }

    if (reader.joinable())
        reader.join();
}

void ChildProgram::collectOutput (int fd)
{
    char buffer[4096];

    for (;;)
    {
        const auto got = ::read (fd, buffer, sizeof (buffer));

        if (got < 0 && errno == EINTR)
            continue;

        if (got <= 0)
            break;

        {
            const std::lock_guard<std::mutex> guard (lock);
            output += juce::String::fromUTF8 (buffer, (int) got);
        }

        outputChanged.notify_all();
    }

    ::close (fd);

    {
        const std::lock_guard<std::mutex> guard (lock);
        outputClosed = true;
    }

    outputChanged.notify_all();
}

juce::String ChildProgram::getOutput() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return output;
}

bool ChildProgram::waitForOutput (const juce::String& text, int timeoutMs)
{
    std::unique_lock<std::mutex> guard (lock);
    return outputChanged.wait_for (guard, std::chrono::milliseconds (timeoutMs),
                                   [&] { return output.contains (text) || outputClosed; })
        && output.contains (text);
}

int ChildProgram::waitForExit (int timeoutMs)
{
    for (int waited = 0; childPid > 0 && ! exited && waited <= timeoutMs; waited += 10)
    {
        int status = 0;

        if (::waitpid (childPid, &status, WNOHANG) == childPid)
        {
            exited = true;
            exitCode = WIFEXITED (status) ? WEXITSTATUS (status) : -1;
            break;
        }

        juce::Thread::sleep (10);
    }

    if (exited && reader.joinable())
        reader.join();

    return exited ? exitCode : -1;
}

void ChildProgram::sendSignal (int signalNumber)
{
    if (childPid > 0 && ! exited)
        ::kill (childPid, signalNumber);
}
