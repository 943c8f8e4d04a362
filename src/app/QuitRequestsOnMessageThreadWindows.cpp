#include "QuitRequestsOnMessageThread.h"

#include <juce_events/juce_events.h>

// JUCE's Windows message loop waits for window messages only, so a thread of ours waits for the
// requests and posts each call to it.
struct QuitRequestsOnMessageThread::Waiter final : juce::Thread
{
    explicit Waiter (QuitRequestsOnMessageThread& ownerToCall)
        : juce::Thread ("Quit requests"), owner (ownerToCall)
    {
    }

    void run() override
    {
        while (! threadShouldExit())
            if (owner.requests.waitFor (std::chrono::milliseconds (100)))
                owner.deliver();
    }

    QuitRequestsOnMessageThread& owner;
};

QuitRequestsOnMessageThread::QuitRequestsOnMessageThread (std::function<void()> callback)
    : onQuitRequested (std::move (callback))
{
    if (! requests.isTaking())
        return;

    waiter = std::make_unique<Waiter> (*this);
    waiter->startThread();
}

QuitRequestsOnMessageThread::~QuitRequestsOnMessageThread()
{
    if (waiter != nullptr)
        waiter->stopThread (1000);
}

void QuitRequestsOnMessageThread::requestQuit()
{
    if (requests.isTaking())
        requests.request();
    else
        deliver();
}

// Windows: the requests were taken by the waiter; only the call is left to make.
void QuitRequestsOnMessageThread::deliver()
{
    // Posted, so that the call comes from the top of the message loop, never from inside a handler
    // that showed a modal box.
    juce::MessageManager::callAsync ([callback = onQuitRequested] {
        if (callback)
            callback();
    });
}
