#include "StackDumpingTimeLimit.h"

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace
{
void printStacks (pid_t pid)
{
    std::fprintf (stderr, "\n==== stacks of process %d ====\n", (int) pid);
    std::fflush (stderr);

    juce::ChildProcess gdb;

    if (! gdb.start (juce::StringArray { "gdb", "-p", juce::String ((int) pid), "-batch", "-nx",
                                         "-ex", "set pagination off", "-ex", "thread apply all bt" }))
    {
        std::fprintf (stderr, "(gdb is not installed: no stacks)\n");
        return;
    }

    const auto text = gdb.readAllProcessOutput();
    std::fprintf (stderr, "%s\n", text.toRawUTF8());
    std::fflush (stderr);
}
} // namespace

StackDumpingTimeLimit::StackDumpingTimeLimit (int seconds, ProcessList others)
    : otherProcesses (std::move (others))
{
    watcher = std::thread ([this, seconds] { watch (seconds); });
}

StackDumpingTimeLimit::~StackDumpingTimeLimit()
{
    {
        const std::lock_guard<std::mutex> guard (lock);
        done = true;
    }

    finished.notify_all();
    watcher.join();
}

void StackDumpingTimeLimit::watch (int seconds)
{
    {
        std::unique_lock<std::mutex> guard (lock);

        if (finished.wait_for (guard, std::chrono::seconds (seconds), [this] { return done; }))
            return;
    }

    std::fprintf (stderr, "\nThe test's time limit of %d s expired: it hangs. Every thread's stack follows.\n", seconds);
    printStacks (::getpid());

    if (otherProcesses)
        for (const auto pid : otherProcesses())
            printStacks (pid);

    std::abort();
}
