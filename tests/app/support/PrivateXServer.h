#pragma once

#include <string>

#include <sys/types.h>

// An X server of one test's own (Xvfb), with or without a window manager (openbox), so that a
// test can run the program the way a desktop does without changing the display that the other
// tests share. Both processes end with the object, or with the test runner.
class PrivateXServer final
{
public:
    enum class WindowManager
    {
        none,
        openbox
    };

    explicit PrivateXServer (WindowManager windowManager);
    ~PrivateXServer();

    // The server answers and, when one was asked for, the window manager manages the screen.
    bool isReady() const noexcept { return problem.empty(); }

    // Why it is not ready.
    const std::string& getProblem() const noexcept { return problem; }

    // ":N", for DISPLAY.
    const std::string& displayName() const noexcept { return name; }

private:
    bool startServer();
    bool startWindowManager();

    pid_t serverPid = -1;
    pid_t managerPid = -1;
    std::string name;
    std::string problem;
};
