#include "XDisplay.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <algorithm>
#include <functional>
#include <chrono>
#include <mutex>
#include <thread>

namespace
{
std::mutex errorsLock;
std::vector<std::pair<Display*, XErrorRecord>> recordedErrors;

int recordError (Display* display, XErrorEvent* error)
{
    const std::lock_guard<std::mutex> guard (errorsLock);
    recordedErrors.push_back ({ display, { error->error_code, error->request_code, error->resourceid } });
    return 0;
}
} // namespace

XDisplay::XDisplay (const std::string& name)
{
    // The handler serves every connection of this process, and outlives each of them.
    XSetErrorHandler (recordError);

    // A server started without -noreset (as xvfb-run starts it) resets itself when its last
    // client leaves, as at the end of each test, and refuses connections meanwhile.
    for (int waited = 0; display == nullptr && waited <= 2000; waited += 50)
    {
        display = XOpenDisplay (name.empty() ? nullptr : name.c_str());

        if (display == nullptr)
            std::this_thread::sleep_for (std::chrono::milliseconds (50));
    }
}

XDisplay::~XDisplay()
{
    if (display == nullptr)
        return;

    XCloseDisplay (display);
    const std::lock_guard<std::mutex> guard (errorsLock);
    recordedErrors.erase (std::remove_if (recordedErrors.begin(), recordedErrors.end(),
                                          [this] (const auto& error) { return error.first == display; }),
                          recordedErrors.end());
}

std::vector<XErrorRecord> XDisplay::takeErrors() const
{
    XSync (display, False);
    const std::lock_guard<std::mutex> guard (errorsLock);
    std::vector<XErrorRecord> ours;

    for (auto it = recordedErrors.begin(); it != recordedErrors.end();)
    {
        if (it->first == display)
        {
            ours.push_back (it->second);
            it = recordedErrors.erase (it);
        }
        else
        {
            ++it;
        }
    }

    return ours;
}

XSizeHints XDisplay::normalHints (Window window) const
{
    XSizeHints hints {};
    long supplied = 0;

    if (XGetWMNormalHints (display, window, &hints, &supplied) == 0)
        hints.flags = 0;

    return hints;
}

std::vector<Window> XDisplay::managedWindowsOf (long pid) const
{
    std::vector<Window> found;

    for (auto window : cardinalProperty (DefaultRootWindow (display), "_NET_CLIENT_LIST"))
        if (cardinalProperty ((Window) window, "_NET_WM_PID") == std::vector<long> { pid })
            found.push_back ((Window) window);

    return found;
}

Atom XDisplay::atom (const char* name) const
{
    return XInternAtom (display, name, False);
}

std::vector<Window> XDisplay::viewableTopLevelWindows (const std::function<bool (Window)>& wanted) const
{
    std::vector<Window> found;
    Window rootReturn, parent, *children = nullptr;
    unsigned int count = 0;

    if (XQueryTree (display, DefaultRootWindow (display), &rootReturn, &parent, &children, &count) == 0)
        return found;

    for (unsigned int i = 0; i < count; ++i)
    {
        XWindowAttributes attributes;

        if (XGetWindowAttributes (display, children[i], &attributes) != 0 && attributes.map_state == IsViewable
            && wanted (children[i]))
            found.push_back (children[i]);
    }

    if (children != nullptr)
        XFree (children);

    return found;
}

std::vector<Window> XDisplay::windowsTitled (const std::string& title) const
{
    return viewableTopLevelWindows ([&] (Window window) { return textProperty (window, "WM_NAME") == title; });
}

std::vector<Window> XDisplay::windowsOf (const std::string& title, long pid) const
{
    auto windows = windowsTitled (title);
    windows.erase (std::remove_if (windows.begin(), windows.end(),
                                   [&] (Window w) { return cardinalProperty (w, "_NET_WM_PID") != std::vector<long> { pid }; }),
                   windows.end());
    return windows;
}

Window XDisplay::waitForWindowTitled (const std::string& title, long pid, int timeoutMs) const
{
    for (int waited = 0; waited <= timeoutMs; waited += 50)
    {
        const auto windows = windowsOf (title, pid);

        // The window is complete once it is shown with its icon, the last thing the program
        // gives it before showing it.
        if (windows.size() == 1 && ! cardinalProperty (windows.front(), "_NET_WM_ICON").empty())
            return windows.front();

        std::this_thread::sleep_for (std::chrono::milliseconds (50));
    }

    return 0;
}

void XDisplay::discardPendingEvents() const
{
    XSync (display, False);

    while (XPending (display) > 0)
    {
        XEvent event;
        XNextEvent (display, &event);
    }
}

std::string XDisplay::textProperty (Window window, const char* name) const
{
    Atom type;
    int format;
    unsigned long items, after;
    unsigned char* data = nullptr;
    std::string text;

    if (XGetWindowProperty (display, window, atom (name), 0, 4096, False, AnyPropertyType,
                            &type, &format, &items, &after, &data) == Success && data != nullptr)
    {
        if (format == 8)
            text.assign (reinterpret_cast<const char*> (data), items);

        XFree (data);
    }

    return text;
}

std::vector<long> XDisplay::cardinalProperty (Window window, const char* name) const
{
    Atom type;
    int format;
    unsigned long items, after;
    unsigned char* data = nullptr;
    std::vector<long> values;

    if (XGetWindowProperty (display, window, atom (name), 0, 1 << 20, False, AnyPropertyType,
                            &type, &format, &items, &after, &data) == Success && data != nullptr)
    {
        if (format == 32)
            values.assign (reinterpret_cast<long*> (data), reinterpret_cast<long*> (data) + items);

        XFree (data);
    }

    return values;
}

std::vector<unsigned long> XDisplay::capture (Window window, int x, int y, int width, int height) const
{
    std::vector<unsigned long> pixels;
    XImage* image = XGetImage (display, window, x, y, (unsigned int) width, (unsigned int) height, AllPlanes, ZPixmap);

    if (image == nullptr)
        return pixels;

    for (int row = 0; row < height; ++row)
        for (int column = 0; column < width; ++column)
            pixels.push_back (XGetPixel (image, column, row) & 0xFFFFFF);

    XDestroyImage (image);
    return pixels;
}

std::vector<Window> XDisplay::viewableWindowsOf (long pid) const
{
    return viewableTopLevelWindows ([&] (Window window) { return cardinalProperty (window, "_NET_WM_PID") == std::vector<long> { pid }; });
}

void XDisplay::movePointerTo (Window window, int x, int y) const
{
    int rootX = 0, rootY = 0;
    Window child;
    XTranslateCoordinates (display, window, DefaultRootWindow (display), x, y, &rootX, &rootY, &child);
    XTestFakeMotionEvent (display, DefaultScreen (display), rootX, rootY, CurrentTime);
    XSync (display, False);
}

void XDisplay::click (Window window, int x, int y) const
{
    movePointerTo (window, x, y);
    std::this_thread::sleep_for (std::chrono::milliseconds (50));
    XTestFakeButtonEvent (display, 1, True, CurrentTime);
    XSync (display, False);
    std::this_thread::sleep_for (std::chrono::milliseconds (50));
    XTestFakeButtonEvent (display, 1, False, CurrentTime);
    XSync (display, False);
}

void XDisplay::pressKey (unsigned long keySym) const
{
    const auto keyCode = XKeysymToKeycode (display, (KeySym) keySym);
    XTestFakeKeyEvent (display, keyCode, True, CurrentTime);
    XSync (display, False);
    std::this_thread::sleep_for (std::chrono::milliseconds (30));
    XTestFakeKeyEvent (display, keyCode, False, CurrentTime);
    XSync (display, False);
}

void XDisplay::sendCloseRequest (Window window) const
{
    XEvent event {};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = atom ("WM_PROTOCOLS");
    event.xclient.format = 32;
    event.xclient.data.l[0] = (long) atom ("WM_DELETE_WINDOW");
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent (display, window, False, NoEventMask, &event);
    XFlush (display);
}

void XDisplay::watchRootRequests() const
{
    XSelectInput (display, DefaultRootWindow (display), SubstructureNotifyMask);
    XSync (display, False);
}

std::vector<Window> XDisplay::activationRequests (int timeoutMs) const
{
    std::vector<Window> windows;
    const Atom activeWindow = atom ("_NET_ACTIVE_WINDOW");

    for (int waited = 0; waited <= timeoutMs; waited += 20)
    {
        while (XPending (display) > 0)
        {
            XEvent event;
            XNextEvent (display, &event);

            if (event.type == ClientMessage && event.xclient.message_type == activeWindow)
                windows.push_back (event.xclient.window);
        }

        if (! windows.empty())
            break;

        std::this_thread::sleep_for (std::chrono::milliseconds (20));
    }

    return windows;
}
