#include "QuitRequestsOnMessageThread.h"

#include <juce_events/juce_events.h>

struct QuitRequestsOnMessageThread::Waiter {};

QuitRequestsOnMessageThread::QuitRequestsOnMessageThread (std::function<void()> callback)
    : onQuitRequested (std::move (callback))
{
    if (requests.isTaking())
        juce::LinuxEventLoop::registerFdCallback (requests.wakeDescriptor(), [this] (int) { deliver(); });
}

QuitRequestsOnMessageThread::~QuitRequestsOnMessageThread()
{
    if (requests.isTaking())
        juce::LinuxEventLoop::unregisterFdCallback (requests.wakeDescriptor());
}

void QuitRequestsOnMessageThread::requestQuit()
{
    if (requests.isTaking())
        requests.request();
    else if (onQuitRequested)
        onQuitRequested();
}

void QuitRequestsOnMessageThread::deliver()
{
    if (requests.take() > 0 && onQuitRequested)
        onQuitRequested();
}
