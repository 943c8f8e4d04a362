#include "QuitSignals.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <windows.h>

namespace
{
// The one QuitSignals whose call a console event makes; the handler runs on a thread of the
// system's, so it only posts the call to the message thread.
std::atomic<QuitSignals*> current { nullptr };

BOOL WINAPI onConsoleEvent (DWORD event)
{
    switch (event)
    {
        case CTRL_C_EVENT:
        case CTRL_BREAK_EVENT:
        case CTRL_CLOSE_EVENT:
            if (auto* signals = current.load())
            {
                signals->requestQuit();
                return TRUE;
            }

            return FALSE;

        default:
            return FALSE;
    }
}
} // namespace

QuitSignals::QuitSignals (std::function<void()> callback)
    : onQuitRequested (std::move (callback))
{
    QuitSignals* none = nullptr;

    if (current.compare_exchange_strong (none, this) && ::SetConsoleCtrlHandler (onConsoleEvent, TRUE))
        installed = true;
    else if (current.load() == this)
        current = nullptr;
}

QuitSignals::~QuitSignals()
{
    if (! installed)
        return;

    ::SetConsoleCtrlHandler (onConsoleEvent, FALSE);
    current = nullptr;
}

void QuitSignals::requestQuit()
{
    // Posted, so that the call comes from the top of the message loop, never from inside a handler
    // that showed a modal box.
    juce::MessageManager::callAsync ([callback = onQuitRequested] {
        if (callback)
            callback();
    });
}
