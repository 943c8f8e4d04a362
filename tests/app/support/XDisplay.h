#pragma once

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <functional>
#include <string>
#include <vector>

// One X protocol error, as Xlib reports it.
struct XErrorRecord
{
    int errorCode = 0;      // BadWindow, ...
    int requestCode = 0;    // the failed request (X_GetProperty, ...)
    unsigned long resourceId = 0;
};

// A few lines of Xlib for looking at the program's window as a window manager would.
//
// Xlib's own error handler ends the process. Windows come and go while a test looks (a box that
// closes, a run that is still ending), and one BadWindow would end the test runner and leave the
// program under test running. Errors are recorded instead: a request that failed returns nothing,
// and the test that needed its answer fails by its own checks.
class XDisplay final
{
public:
    // The display of $DISPLAY, or the one named (":5").
    explicit XDisplay (const std::string& name = {});
    ~XDisplay();

    bool isOpen() const noexcept { return display != nullptr; }
    Display* get() const noexcept { return display; }
    Atom atom (const char* name) const;

    // Top-level windows (children of the root, as there is no window manager) whose title is the
    // given one.
    std::vector<Window> windowsTitled (const std::string& title) const;

    // Those of them that belong to one process.
    std::vector<Window> windowsOf (const std::string& title, long pid) const;

    // Waits until the process shows exactly one such window, carrying its icon; 0 when none
    // appeared in time. Windows of other processes (a run that is still ending) do not count.
    Window waitForWindowTitled (const std::string& title, long pid, int timeoutMs) const;

    std::string textProperty (Window window, const char* name) const;
    std::vector<long> cardinalProperty (Window window, const char* name) const;

    // The window's WM_NORMAL_HINTS; flags 0 when it has none.
    XSizeHints normalHints (Window window) const;

    // With a window manager: the windows it manages (_NET_CLIENT_LIST) that belong to the process.
    std::vector<Window> managedWindowsOf (long pid) const;

    // The errors of requests made on this display so far, and since the last call.
    std::vector<XErrorRecord> takeErrors() const;

    // The window's pixels in a rectangle, as 0xRRGGBB values row by row.
    std::vector<unsigned long> capture (Window window, int x, int y, int width, int height) const;

    // Every viewable top-level window of the process, whatever its title (a message box, say).
    std::vector<Window> viewableWindowsOf (long pid) const;

    // Real input, as from the mouse and the keyboard (the XTest extension): a click with the
    // left button at a point of the window, and a press and release of a key.
    void click (Window window, int x, int y) const;
    void pressKey (unsigned long keySym) const;
    void movePointerTo (Window window, int x, int y) const;

    // Asks the window to close, as a window manager's close button does (WM_DELETE_WINDOW).
    void sendCloseRequest (Window window) const;

    // Starts listening to what clients ask of the root window (as a window manager would see
    // it) and returns the windows named in the _NET_ACTIVE_WINDOW requests that arrive.
    void watchRootRequests() const;
    std::vector<Window> activationRequests (int timeoutMs) const;
    void discardPendingEvents() const;

private:
    // The viewable children of the root (there may be no window manager to reparent them) for
    // which wanted is true.
    std::vector<Window> viewableTopLevelWindows (const std::function<bool (Window)>& wanted) const;

    Display* display = nullptr;
};
