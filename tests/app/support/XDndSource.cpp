#include "XDndSource.h"

#include <X11/Xatom.h>

#include <algorithm>
#include <chrono>
#include <thread>

namespace
{
constexpr long ourDndVersion = 5;

std::string fileUri (const std::string& path)
{
    static const char* hex = "0123456789ABCDEF";
    std::string uri = "file://";

    for (unsigned char c : path)
    {
        if (std::isalnum (c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~')
            uri += (char) c;
        else
            uri += { '%', hex[c >> 4], hex[c & 15] };
    }

    return uri;
}
} // namespace

XDndSource::XDndSource (Display* d)
    : display (d),
      source (XCreateSimpleWindow (d, DefaultRootWindow (d), 0, 0, 1, 1, 0, 0, 0))
{
    XSelectInput (display, source, PropertyChangeMask);
}

XDndSource::~XDndSource()
{
    XDestroyWindow (display, source);
    XFlush (display);
}

void XDndSource::sendClientMessage (Window target, Atom type, long l1, long l2, long l3, long l4)
{
    XEvent event {};
    event.xclient.type = ClientMessage;
    event.xclient.window = target;
    event.xclient.message_type = type;
    event.xclient.format = 32;
    event.xclient.data.l[0] = (long) source;
    event.xclient.data.l[1] = l1;
    event.xclient.data.l[2] = l2;
    event.xclient.data.l[3] = l3;
    event.xclient.data.l[4] = l4;
    XSendEvent (display, target, False, NoEventMask, &event);
    XFlush (display);
}

void XDndSource::answerSelectionRequest (const XSelectionRequestEvent& request)
{
    XEvent reply {};
    reply.xselection.type = SelectionNotify;
    reply.xselection.requestor = request.requestor;
    reply.xselection.selection = request.selection;
    reply.xselection.target = request.target;
    reply.xselection.time = request.time;
    reply.xselection.property = None;

    if (request.target == XInternAtom (display, "text/uri-list", False))
    {
        XChangeProperty (display, request.requestor, request.property, request.target, 8, PropModeReplace,
                         reinterpret_cast<const unsigned char*> (uriList.data()), (int) uriList.size());
        reply.xselection.property = request.property;
    }

    XSendEvent (display, request.requestor, False, NoEventMask, &reply);
    XFlush (display);
}

bool XDndSource::pump (int timeoutMs, Atom awaitedMessage, bool& accepted)
{
    for (int waited = 0; waited <= timeoutMs; waited += 10)
    {
        while (XPending (display) > 0)
        {
            XEvent event;
            XNextEvent (display, &event);

            if (event.type == SelectionRequest)
                answerSelectionRequest (event.xselectionrequest);
            else if (event.type == ClientMessage && event.xclient.message_type == awaitedMessage)
            {
                accepted = (event.xclient.data.l[1] & 1) != 0;
                return true;
            }
        }

        std::this_thread::sleep_for (std::chrono::milliseconds (10));
    }

    return false;
}

bool XDndSource::dropFiles (Window target, int x, int y, const std::vector<std::string>& paths, int timeoutMs)
{
    uriList.clear();

    for (const auto& path : paths)
        uriList += fileUri (path) + "\r\n";

    const Atom selection = XInternAtom (display, "XdndSelection", False);
    XSetSelectionOwner (display, selection, source, CurrentTime);

    Window child;
    int rootX = 0, rootY = 0;
    XTranslateCoordinates (display, target, DefaultRootWindow (display), x, y, &rootX, &rootY, &child);

    const Atom uriListType = XInternAtom (display, "text/uri-list", False);
    const Atom copy = XInternAtom (display, "XdndActionCopy", False);
    bool accepted = false;

    // Speak the highest version both sides know, as the target announces its own in XdndAware.
    long version = ourDndVersion;
    Atom type;
    int format;
    unsigned long items, after;
    unsigned char* data = nullptr;

    if (XGetWindowProperty (display, target, XInternAtom (display, "XdndAware", False), 0, 1, False, AnyPropertyType,
                            &type, &format, &items, &after, &data) == Success && data != nullptr)
    {
        if (items == 1 && format == 32)
            version = std::min (version, *reinterpret_cast<long*> (data));

        XFree (data);
    }

    sendClientMessage (target, XInternAtom (display, "XdndEnter", False), version << 24, (long) uriListType, None, None);

    // A file manager's drag brings a position for every move of the pointer over the window, and
    // waits for the target's status to each before it sends the next; the drop follows the last.
    // Here the pointer makes its last move onto the point from one pixel beside it. Wine (10.0)
    // takes the first position over a window as the drag's entry only, and accepts from the
    // second on.
    for (const int offset : { 1, 0 })
    {
        const long position = ((long) (rootX + offset) << 16) | (rootY + offset);
        sendClientMessage (target, XInternAtom (display, "XdndPosition", False), 0, position, CurrentTime, (long) copy);

        if (! pump (timeoutMs, XInternAtom (display, "XdndStatus", False), accepted))
            return false;
    }

    if (! accepted)
    {
        // The button is let go over a target that refused: the drag leaves, nothing is dropped.
        sendClientMessage (target, XInternAtom (display, "XdndLeave", False), 0, 0, 0, 0);
        return false;
    }

    sendClientMessage (target, XInternAtom (display, "XdndDrop", False), 0, CurrentTime, 0, 0);

    bool finished = false;
    return pump (timeoutMs, XInternAtom (display, "XdndFinished", False), finished);
}
