#pragma once

#include <juce_core/juce_core.h>

#include <condition_variable>
#include <mutex>
#include <thread>

// Lets an input port's callbacks through while it is started. Closing the gate waits until no
// callback runs any more, as a driver's stop does, so that whoever stops a port may then delete
// what the callback uses. On the thread that is running a callback, closing cannot wait for that
// callback to end: it returns at once.
class CallbackGate final
{
public:
    void open();
    void closeAndWait();

    // Calls the function unless the gate is closed; returns whether it was called.
    template <typename Function>
    bool callIfOpen (Function&& function)
    {
        if (! enter())
            return false;

        const Leave leave { *this };
        function();
        return true;
    }

private:
    struct Leave
    {
        CallbackGate& gate;
        ~Leave() { gate.leave(); }
    };

    bool enter();
    void leave();

    std::mutex lock;
    std::condition_variable callbacksFinished;
    bool isOpen = false;
    int runningCallbacks = 0;
    std::thread::id callbackThread;
};
