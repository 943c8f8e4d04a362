/*
 * Brings up the control endpoint of a FunctionFS gadget and then reports its events from a thread.
 * The order is fixed: open ep0, write descriptors that are accepted, write the strings, then take
 * events. The descriptor in control serves both the writes and the event thread, so it is reopened
 * only before that thread starts and closed only after it is joined. Two atomic flags carry the
 * ending: one asks the thread to stop, the other tells the destructor that it has.
 */
#include "FunctionFsControl.h"

#include "WakeSignal.h"

#include <linux/usb/ch9.h>
#include <linux/usb/functionfs.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

namespace
{
const char* nameOf (int type)
{
    switch (type)
    {
        case FUNCTIONFS_BIND:    return "bound";
        case FUNCTIONFS_UNBIND:  return "unbound";
        case FUNCTIONFS_ENABLE:  return "enabled (the host configured it)";
        case FUNCTIONFS_DISABLE: return "disabled";
        case FUNCTIONFS_SETUP:   return "a control request";
        case FUNCTIONFS_SUSPEND: return "suspended";
        case FUNCTIONFS_RESUME:  return "resumed";
        default:                 return "an unknown event";
    }
}

// FunctionFS expects each block in a single write, so a short count is a failure and the rest is
// not sent after it.
bool writeWhole (int descriptor, const std::vector<std::uint8_t>& bytes)
{
    const auto wrote = ::write (descriptor, bytes.data(), bytes.size());
    return wrote == (ssize_t) bytes.size();
}
} // namespace

FunctionFsControl::FunctionFsControl (const std::string& folderToUse)
    : folder (folderToUse)
{
    reopen();
}

FunctionFsControl::~FunctionFsControl()
{
    ending = true;

    if (events.joinable())
    {
        // The event read waits in the kernel; the wake signal ends it. A signal that comes between two reads is missed, so it
        // is sent until the thread has ended.
        while (! eventsEnded)
        {
            // The handle stays valid until join, even when the thread has ended since the flag was
            // checked.
            pthread_kill (events.native_handle(), WakeSignal::number);
            std::this_thread::sleep_for (std::chrono::milliseconds (20));
        }

        events.join();
    }

    if (control >= 0)
        ::close (control);
}

bool FunctionFsControl::reopen()
{
    // The old descriptor is closed first, so a retry starts on a fresh ep0.
    if (control >= 0)
        ::close (control);

    control = ::open ((folder + "/ep0").c_str(), O_RDWR | O_CLOEXEC);

    if (control < 0)
        problem = "cannot open " + folder + "/ep0: " + std::strerror (errno);

    return control >= 0;
}

bool FunctionFsControl::writeDescriptors (FunctionFsDescriptors::Layout layout)
{
    if (control < 0)
        return false;

    if (writeWhole (control, FunctionFsDescriptors::descriptors (layout)))
        return true;

    // The text is built before reopen(), whose calls may change errno. If reopening fails too, its
    // own message replaces this one.
    problem = std::string ("FunctionFS refused ") + FunctionFsDescriptors::describe (layout) + ": " + std::strerror (errno);
    reopen();
    return false;
}

bool FunctionFsControl::writeStringsAndStart (const std::string& interfaceName)
{
    if (! writeWhole (control, FunctionFsDescriptors::strings (interfaceName)))
    {
        problem = std::string ("FunctionFS refused the strings: ") + std::strerror (errno);
        return false;
    }

    // The signal's handler has to be in place before the thread exists, as the destructor
    // interrupts the blocking read with it.
    WakeSignal::install();
    events = std::thread ([this] { takeEvents(); });
    return true;
}

void FunctionFsControl::takeEvents()
{
    takeEventsUntilEnd();
    // Set whichever way the loop ended; without it the destructor would go on signalling.
    eventsEnded = true;
}

void FunctionFsControl::takeEventsUntilEnd()
{
    while (! ending)
    {
        usb_functionfs_event event {};
        const auto got = ::read (control, &event, sizeof (event));

        if (got < 0 && errno == EINTR)
            continue;

        // Any other error, or less than a whole event, ends the thread.
        if (got < (ssize_t) sizeof (event))
            break;

        std::printf ("Pushback device: %s\n", nameOf (event.type));
        std::fflush (stdout);

        if (event.type != FUNCTIONFS_SETUP)
            continue;

        // Reading for a request that wants data, or writing for one that brings some, stalls it.
        const auto stall = (event.u.setup.bRequestType & USB_DIR_IN) != 0 ? ::read (control, nullptr, 0)
                                                                           : ::write (control, nullptr, 0);
        (void) stall;
    }
}
