// Drops files onto a window of the X display as a file manager does, for the tests that drive a
// program this build does not link with (the Windows program under Wine):
//
//   drop-files WINDOW_ID X Y FILE...
// Exit code 0 when the window accepted the drag and finished the drop.
#include "XDndSource.h"

#include <cstdio>
#include <cstdlib>

int main (int argc, char** argv)
{
    if (argc < 5)
    {
        std::fprintf (stderr, "usage: drop-files WINDOW_ID X Y FILE...\n");
        return 2;
    }

    Display* display = XOpenDisplay (nullptr);

    if (display == nullptr)
    {
        std::fprintf (stderr, "drop-files: cannot open the display\n");
        return 2;
    }

    std::vector<std::string> paths (argv + 4, argv + argc);
    int accepted = 0;

    {
        XDndSource source (display);
        accepted = source.dropFiles ((Window) std::strtoul (argv[1], nullptr, 0), std::atoi (argv[2]), std::atoi (argv[3]), paths) ? 1 : 0;
    }

    XCloseDisplay (display);

    if (! accepted)
        std::fprintf (stderr, "drop-files: the window did not take the drop\n");

    return accepted ? 0 : 1;
}
