#pragma once

#include <X11/Xlib.h>

#include <string>
#include <vector>

// Drops files onto a window the way a file manager does, through the X drag-and-drop protocol:
// enter, a position for each of the pointer's last two moves, drop, and the file list handed over
// as text/uri-list when the target asks.
class XDndSource final
{
public:
    explicit XDndSource (Display* display);
    ~XDndSource();

    // Drops the files at a point of the target window (window coordinates). True when the target
    // accepted the drag and finished the drop.
    bool dropFiles (Window target, int x, int y, const std::vector<std::string>& paths, int timeoutMs = 5000);

private:
    bool pump (int timeoutMs, Atom awaitedMessage, bool& accepted);
    void answerSelectionRequest (const XSelectionRequestEvent& request);
    void sendClientMessage (Window target, Atom type, long l1, long l2, long l3, long l4);

    Display* display;
    Window source;
    std::string uriList;
};
