#include "CallbackGate.h"

void CallbackGate::open()
{
    const std::lock_guard<std::mutex> guard (lock);
    isOpen = true;
}

void CallbackGate::closeAndWait()
{
    std::unique_lock<std::mutex> guard (lock);
    isOpen = false;

    if (runningCallbacks > 0 && callbackThread == std::this_thread::get_id())
        return;

    callbacksFinished.wait (guard, [this] { return runningCallbacks == 0; });
}

bool CallbackGate::enter()
{
    const std::lock_guard<std::mutex> guard (lock);

    if (! isOpen)
        return false;

    ++runningCallbacks;
    callbackThread = std::this_thread::get_id();
    return true;
}

void CallbackGate::leave()
{
    {
        const std::lock_guard<std::mutex> guard (lock);

        if (--runningCallbacks == 0)
            callbackThread = {};
    }

    callbacksFinished.notify_all();
}
