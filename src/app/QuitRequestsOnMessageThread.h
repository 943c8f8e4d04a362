#pragma once

#include "common/QuitRequests.h"
#include "compat/JuceChecked.h"

#include <functional>
#include <memory>

// The window's road for the requests to end (QuitRequests): each one becomes a call on the
// message thread, made from the top of the message loop, never inside a signal handler or the
// console's handler. On Linux the loop watches the requests' pipe
// (QuitRequestsOnMessageThreadPosix.cpp); on Windows a thread of ours waits for them and posts the
// call (QuitRequestsOnMessageThreadWindows.cpp). A close of the window comes through JUCE itself.
static_assert (compat::isCheckedJuce (0x070005, 0x080006),
               "QuitRequestsOnMessageThread was read against JUCE 7.0.5 and 8.0.6 only: read this JUCE's "
               "juce_events/native/juce_Messaging_linux.cpp (InternalRunLoop: one list of a round's "
               "callbacks, what a modal loop inside a callback does to it) and juce_Messaging_windows.cpp "
               "(what its loop waits for), run WindowOnTheSequencer.* and RunningProgram.*, then add "
               "the version here");

class QuitRequestsOnMessageThread final
{
public:
    // onQuitRequested runs on the message thread each time the loop finds new requests: once for
    // a signal, once for a requestQuit.
    explicit QuitRequestsOnMessageThread (std::function<void()> onQuitRequested);

    // The program's own request to quit, taken by the same road as a signal, so that the call
    // comes from the top of the message loop. A quit requested by a message handler that has run
    // a modal box (statuses 2 and 23) would otherwise wait for the next event: JUCE's Linux
    // loop keeps the callbacks of one round in one list, which the box's inner rounds empty, so
    // the outer round reports that nothing happened and sleeps with the quit message handled but
    // unchecked until the pointer moves. Where the requests cannot be taken (another taker
    // lives), the call is made at once on Linux and posted on Windows.
    void requestQuit();

    // Stops taking the requests; what took them before takes them again.
    ~QuitRequestsOnMessageThread();

    QuitRequestsOnMessageThread (const QuitRequestsOnMessageThread&) = delete;
    QuitRequestsOnMessageThread& operator= (const QuitRequestsOnMessageThread&) = delete;

private:
    // Makes the call, from the top of the message loop, for the requests that came: on Linux it
    // takes them first, on Windows the waiter has.
    void deliver();

    std::function<void()> onQuitRequested;
    QuitRequests requests { QuitRequests::Kinds::fromTheSystem };

    // Windows: the thread that waits for the requests.
    struct Waiter;
    std::unique_ptr<Waiter> waiter;
};
