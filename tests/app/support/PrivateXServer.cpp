#include "PrivateXServer.h"

#include <X11/Xlib.h>

#include <chrono>
#include <csignal>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
constexpr int startTimeoutMs = 10000;

// Starts a program from an argument list, with DISPLAY set when one is given; it is killed when
// the test runner ends. keepOpen stays open in the child (for the server's -displayfd).
pid_t startProcess (const std::vector<std::string>& arguments, const std::string& display, int keepOpen = -1)
{
    const auto runner = ::getpid();
    const pid_t pid = ::fork();

    if (pid != 0)
        return pid;

    ::prctl (PR_SET_PDEATHSIG, SIGKILL);

    if (::getppid() != runner)
        ::_exit (127);

    // Quiet: the server and the window manager talk about fonts and configuration files.
    const int devNull = ::open ("/dev/null", O_RDWR);
    ::dup2 (devNull, STDOUT_FILENO);
    ::dup2 (devNull, STDERR_FILENO);

    if (keepOpen >= 0)
        ::fcntl (keepOpen, F_SETFD, 0);

    if (! display.empty())
        ::setenv ("DISPLAY", display.c_str(), 1);

    std::vector<char*> argv;

    for (const auto& argument : arguments)
        argv.push_back (const_cast<char*> (argument.c_str()));

    argv.push_back (nullptr);
    ::execvp (argv[0], argv.data());
    ::_exit (127);
}

void stopProcess (pid_t pid)
{
    if (pid <= 0)
        return;

    ::kill (pid, SIGTERM);

    for (int waited = 0; waited < 2000; waited += 10)
    {
        if (::waitpid (pid, nullptr, WNOHANG) == pid)
            return;

        std::this_thread::sleep_for (std::chrono::milliseconds (10));
    }

    ::kill (pid, SIGKILL);
    ::waitpid (pid, nullptr, 0);
}

// What the server writes on its -displayfd: the display number and a line feed.
std::string readDisplayNumber (int fd)
{
    std::string text;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (startTimeoutMs);

    while (text.find ('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline)
    {
        pollfd p { fd, POLLIN, 0 };

        if (::poll (&p, 1, 100) <= 0)
            continue;

        char buffer[32];
        const auto got = ::read (fd, buffer, sizeof (buffer));

        if (got <= 0)
            break;

        text.append (buffer, (size_t) got);
    }

    const auto end = text.find ('\n');
    return end == std::string::npos ? std::string() : text.substr (0, end);
}

// A window manager announces itself on the root window (_NET_SUPPORTING_WM_CHECK).
bool windowManagerRuns (Display* display)
{
    Atom type;
    int format;
    unsigned long items, after;
    unsigned char* data = nullptr;
    const bool found = XGetWindowProperty (display, DefaultRootWindow (display), XInternAtom (display, "_NET_SUPPORTING_WM_CHECK", False),
                                           0, 1, False, AnyPropertyType, &type, &format, &items, &after, &data) == Success
                       && data != nullptr && items == 1;

    if (data != nullptr)
        XFree (data);

    return found;
}
} // namespace

PrivateXServer::PrivateXServer (WindowManager windowManager)
{
    if (startServer() && windowManager == WindowManager::openbox)
        startWindowManager();
}

PrivateXServer::~PrivateXServer()
{
    stopProcess (managerPid);
    stopProcess (serverPid);
}

bool PrivateXServer::startServer()
{
    int ends[2];

    if (::pipe2 (ends, O_CLOEXEC) != 0)
    {
        problem = "no pipe for the server's display number";
        return false;
    }

    serverPid = startProcess ({ "Xvfb", "-displayfd", std::to_string (ends[1]), "-screen", "0", "1280x800x24", "-nolisten", "tcp" },
                              {}, ends[1]);
    ::close (ends[1]);
    const auto number = readDisplayNumber (ends[0]);
    ::close (ends[0]);

    if (number.empty())
    {
        problem = "Xvfb did not start (is it installed?)";
        return false;
    }

    name = ":" + number;
    return true;
}

bool PrivateXServer::startWindowManager()
{
    Display* display = XOpenDisplay (name.c_str());

    if (display == nullptr)
    {
        problem = "the server " + name + " cannot be reached";
        return false;
    }

    managerPid = startProcess ({ "openbox", "--sm-disable" }, name);
    bool running = false;

    for (int waited = 0; waited < startTimeoutMs && ! running; waited += 50)
    {
        std::this_thread::sleep_for (std::chrono::milliseconds (50));
        running = windowManagerRuns (display);
    }

    XCloseDisplay (display);

    if (! running)
        problem = "openbox did not start (is it installed?)";

    return running;
}
