#pragma once

#include <juce_core/juce_core.h>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include <sys/types.h>

// An overall time limit for a test whose failure would be a hang (a deadlock between threads or
// processes). When it expires, every thread's stack of this process and of the given processes is
// printed (through gdb, where it is installed) and the test program aborts, so that the hang is
// reported with the place it happened instead of as a time-out with nothing to go on.
class StackDumpingTimeLimit final
{
public:
    using ProcessList = std::function<std::vector<pid_t>()>;

    StackDumpingTimeLimit (int seconds, ProcessList otherProcesses = {});
    ~StackDumpingTimeLimit();

private:
    void watch (int seconds);

    ProcessList otherProcesses;
    std::mutex lock;
    std::condition_variable finished;
    bool done = false;
    std::thread watcher;

    JUCE_DECLARE_NON_COPYABLE (StackDumpingTimeLimit)
};
