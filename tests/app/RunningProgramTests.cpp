// GoogleTest and JUCE come before Xlib, whose macros (None, Bool, Status) would break them.
#include <gtest/gtest.h>
#include <juce_graphics/juce_graphics.h>

#include "support/PrivateXServer.h"
#include "support/ProgramUnderTest.h"
#include "support/TemporaryFolder.h"
#include "support/XDisplay.h"
#include "support/XDndSource.h"

#include <algorithm>
#include <csignal>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
const std::string windowTitle = "Torvesk Wav Transfer";
constexpr int startTimeoutMs = 20000;
constexpr int exitTimeoutMs = 10000;

class RunningProgram : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (x.isOpen()) << "these tests need an X display (run them under xvfb-run)";
        ::chmod (runtime.get().getFullPathName().toRawUTF8(), 0700);

        // A window manager would have made these atoms; the program only sets the hints a window
        // manager reads when they exist.
        for (auto* name : { "WM_PROTOCOLS", "WM_DELETE_WINDOW", "WM_TAKE_FOCUS", "_NET_WM_PING", "_MOTIF_WM_HINTS", "_NET_WM_ICON", "_NET_WM_NAME", "_NET_WM_ALLOWED_ACTIONS",
                            "_NET_WM_ACTION_RESIZE", "_NET_WM_ACTION_FULLSCREEN", "_NET_WM_ACTION_MINIMIZE",
                            "_NET_WM_ACTION_CLOSE" })
            x.atom (name);

        XSync (x.get(), False);
    }

    std::unique_ptr<ProgramUnderTest> start()
    {
        return std::make_unique<ProgramUnderTest> (home.get(), runtime.get());
    }

    XDisplay x;
    TemporaryFolder home, runtime;
};

struct MotifHints
{
    long flags, functions, decorations, inputMode, status;
};
} // namespace

TEST_F (RunningProgram, ShowsOneFixedWindowOfTheContentSizeWithItsIcon)
{
    auto program = start();
    const auto window = x.waitForWindowTitled (windowTitle, program->pid(), startTimeoutMs);
    ASSERT_NE (window, 0u);

    XWindowAttributes attributes;
    ASSERT_NE (XGetWindowAttributes (x.get(), window, &attributes), 0);
    EXPECT_EQ (attributes.width, 650);
    EXPECT_EQ (attributes.height, 350);

    // Minimise and close, no maximise, no resizing: in the hints of both window-manager families.
    const auto motif = x.cardinalProperty (window, "_MOTIF_WM_HINTS");
    ASSERT_EQ (motif.size(), 5u);
    const long functions = motif[1];
    EXPECT_TRUE (functions & 8) << "minimise";
    EXPECT_TRUE (functions & 32) << "close";
    EXPECT_FALSE (functions & 16) << "maximise";
    EXPECT_FALSE (functions & 2) << "resize";

    const auto allowed = x.cardinalProperty (window, "_NET_WM_ALLOWED_ACTIONS");
    auto allows = [&] (const char* action) { return std::count (allowed.begin(), allowed.end(), (long) x.atom (action)) > 0; };
    EXPECT_TRUE (allows ("_NET_WM_ACTION_MINIMIZE"));
    EXPECT_TRUE (allows ("_NET_WM_ACTION_CLOSE"));
    EXPECT_FALSE (allows ("_NET_WM_ACTION_RESIZE"));
    EXPECT_FALSE (allows ("_NET_WM_ACTION_FULLSCREEN"));

    // The icon: width and height lead each image of _NET_WM_ICON.
    const auto icon = x.cardinalProperty (window, "_NET_WM_ICON");
    ASSERT_GE (icon.size(), 2u);
    EXPECT_GT (icon[0], 0);
    EXPECT_EQ (icon.size(), 2u + (size_t) (icon[0] * icon[1]));

    EXPECT_EQ (x.cardinalProperty (window, "_NET_WM_PID"), std::vector<long> { program->pid() });

    // The size limits a window manager keeps to: the content's size, no smaller and no larger.
    // JUCE replaces the hints as it paints the window for the first time; the program puts the
    // limits back as soon as it sees that.
    auto hints = x.normalHints (window);

    for (int waited = 0; waited < 2000 && ! ((hints.flags & PMinSize) && (hints.flags & PMaxSize)); waited += 20)
    {
        juce::Thread::sleep (20);
        hints = x.normalHints (window);
    }

    EXPECT_TRUE ((hints.flags & PMinSize) && (hints.flags & PMaxSize)) << "flags 0x" << std::hex << hints.flags;
    EXPECT_EQ (std::make_pair (hints.min_width, hints.min_height), std::make_pair (650, 350));
    EXPECT_EQ (std::make_pair (hints.max_width, hints.max_height), std::make_pair (650, 350));
}

TEST (RunningProgramUnderAWindowManager, KeepsItsSizeWhenAskedToResize)
{
    PrivateXServer server (PrivateXServer::WindowManager::openbox);
    ASSERT_TRUE (server.isReady()) << server.getProblem();
    XDisplay x (server.displayName());
    ASSERT_TRUE (x.isOpen());

    TemporaryFolder home, runtime;
    ::chmod (runtime.get().getFullPathName().toRawUTF8(), 0700);
    ProgramUnderTest program (home.get(), runtime.get(), server.displayName());

    Window window = 0;
    std::size_t managedCount = 0;

    // A fresh machine's first start under a window manager was once seen to take longer than the
    // others' 20 s; what a start that never comes showed is said.
    for (int waited = 0; waited < 3 * startTimeoutMs && window == 0; waited += 50)
    {
        juce::Thread::sleep (50);
        const auto managed = x.managedWindowsOf (program.pid());
        managedCount = managed.size();

        if (managed.size() == 1 && ! x.cardinalProperty (managed.front(), "_NET_WM_ICON").empty())
            window = managed.front();
    }

    if (window == 0)
        program.waitForExit (0);

    ASSERT_NE (window, 0u) << "openbox never managed the window: " << managedCount << " managed windows of the program, which "
                           << (program.hasExited() ? "has ended" : "still runs") << "; a window of its titled so: "
                           << x.waitForWindowTitled (windowTitle, program.pid(), 100);

    // JUCE sets the window's bounds again when it paints after a few idle seconds: the pointer
    // over the table makes the drop zone paint its highlight.
    juce::Thread::sleep (3500);
    x.movePointerTo (window, 200, 140);
    juce::Thread::sleep (300);

    // What a user's resize or another program's request comes to: the window manager is asked.
    XResizeWindow (x.get(), window, 900, 350);
    XSync (x.get(), False);
    juce::Thread::sleep (1000);

    XWindowAttributes attributes;
    ASSERT_NE (XGetWindowAttributes (x.get(), window, &attributes), 0);
    EXPECT_EQ (attributes.width, 650);
    EXPECT_EQ (attributes.height, 350);

    x.sendCloseRequest (window);
    EXPECT_EQ (program.waitForExit (exitTimeoutMs), 0);
}

TEST_F (RunningProgram, ARunningCopyOfAnotherUserDoesNotKeepTheProgramFromStarting)
{
    // Another user has a home and a runtime folder of their own; the program they run must not
    // count as an instance of ours.
    TemporaryFolder otherHome, otherRuntime;
    ::chmod (otherRuntime.get().getFullPathName().toRawUTF8(), 0700);
    ProgramUnderTest others (otherHome.get(), otherRuntime.get());
    ASSERT_NE (x.waitForWindowTitled (windowTitle, others.pid(), startTimeoutMs), 0u);

    auto ours = start();
    EXPECT_NE (x.waitForWindowTitled (windowTitle, ours->pid(), startTimeoutMs), 0u) << "our start showed its window";
    EXPECT_FALSE (ours->hasExited());
    EXPECT_FALSE (others.hasExited());
}

TEST_F (RunningProgram, AnXErrorAboutAVanishedWindowIsRecordedAndTheTestCarriesOn)
{
    const auto gone = XCreateSimpleWindow (x.get(), DefaultRootWindow (x.get()), 0, 0, 1, 1, 0, 0, 0);
    XDestroyWindow (x.get(), gone);
    XSync (x.get(), False);

    EXPECT_EQ (x.textProperty (gone, "WM_NAME"), "");

    const auto errors = x.takeErrors();
    ASSERT_EQ (errors.size(), 1u);
    EXPECT_EQ (errors[0].errorCode, BadWindow);
    EXPECT_EQ (errors[0].resourceId, gone);
    EXPECT_TRUE (x.takeErrors().empty()) << "each error is told once";
}

TEST_F (RunningProgram, AProgramEndsWithTheRunnerThatStartedItEvenWhenTheRunnerCrashes)
{
    // The program, orphaned, becomes this process's child, so that its end can be seen here.
    ::prctl (PR_SET_CHILD_SUBREAPER, 1);
    int ends[2];
    ASSERT_EQ (::pipe (ends), 0);

    const pid_t runner = ::fork();

    if (runner == 0)
    {
        // A runner that crashes runs no destructor: the program is never deleted here. It ends
        // once the program runs (the program file has replaced the copy of the runner).
        auto* program = new ProgramUnderTest (home.get(), runtime.get());
        const pid_t programPid = program->pid();
        const auto executable = "/proc/" + std::to_string (programPid) + "/exe";

        for (int waited = 0; waited < startTimeoutMs; waited += 10)
        {
            if (juce::File (executable).getLinkedTarget() == juce::File (TORVESK_APP_PATH))
                break;

            juce::Thread::sleep (10);
        }

        [[maybe_unused]] auto written = ::write (ends[1], &programPid, sizeof (programPid));
        ::_exit (1);
    }

    ::close (ends[1]);
    pid_t programPid = -1;
    ASSERT_EQ (::read (ends[0], &programPid, sizeof (programPid)), (ssize_t) sizeof (programPid));
    ::close (ends[0]);
    ::waitpid (runner, nullptr, 0);

    bool ended = false;

    for (int waited = 0; waited < exitTimeoutMs && ! ended; waited += 20)
    {
        ended = ::waitpid (programPid, nullptr, WNOHANG) == programPid;

        if (! ended)
            juce::Thread::sleep (20);
    }

    if (! ended)
    {
        ::kill (programPid, SIGKILL);
        ::waitpid (programPid, nullptr, 0);
    }

    ::prctl (PR_SET_CHILD_SUBREAPER, 0);
    EXPECT_TRUE (ended) << "the program outlived its runner";
}

TEST_F (RunningProgram, SecondStartBringsTheFirstWindowToTheFrontAndEnds)
{
    auto first = start();
    const auto window = x.waitForWindowTitled (windowTitle, first->pid(), startTimeoutMs);
    ASSERT_NE (window, 0u);

    x.watchRootRequests();
    juce::Thread::sleep (300);
    x.discardPendingEvents();
    auto second = start();

    EXPECT_EQ (second->waitForExit (exitTimeoutMs), 0);
    EXPECT_EQ (x.activationRequests (5000), std::vector<Window> { window });
    EXPECT_TRUE (x.windowsOf (windowTitle, second->pid()).empty()) << "the second start opened no window";
    EXPECT_EQ (x.windowsOf (windowTitle, first->pid()).size(), 1u);
    EXPECT_FALSE (first->hasExited());
}

namespace
{
// Whether a rectangle of the window holds text: pixels much darker than the table's white.
bool holdsText (XDisplay& x, Window window, int left, int top, int width, int height)
{
    for (auto pixel : x.capture (window, left, top, width, height))
        if (((pixel >> 16) & 0xFF) + ((pixel >> 8) & 0xFF) + (pixel & 0xFF) < 200)
            return true;

    return false;
}

// The name cell of a table row, in window coordinates: the table lies at 8, 40 with a border of
// 2 pixels, and its rows are 32 pixels high.
constexpr int nameCellX = 12, nameCellWidth = 150, nameCellHeight = 16;
constexpr int rowTop (int row) { return 42 + 32 * row; }

void saveScreenshot (XDisplay& x, Window window, const juce::File& file)
{
    const auto pixels = x.capture (window, 0, 0, 650, 350);
    juce::Image image (juce::Image::RGB, 650, 350, false);

    for (int y = 0; y < 350; ++y)
        for (int x0 = 0; x0 < 650; ++x0)
            image.setPixelAt (x0, y, juce::Colour ((juce::uint32) (0xFF000000 | pixels[(size_t) (y * 650 + x0)])));

    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat().writeImageToStream (image, out);
}
} // namespace

TEST_F (RunningProgram, DroppedWavFilesAreListedInTheTable)
{
    auto program = start();
    const auto window = x.waitForWindowTitled (windowTitle, program->pid(), startTimeoutMs);
    ASSERT_NE (window, 0u);

    // The pointer rests outside the window, so the drop zone shows no hover highlight over the rows.
    XWarpPointer (x.get(), None, DefaultRootWindow (x.get()), 0, 0, 0, 0, 1, 1);
    XSync (x.get(), False);

    // Once the window has painted itself, the table is empty.
    bool empty = false;

    for (int waited = 0; waited < 5000 && ! empty; waited += 50)
    {
        juce::Thread::sleep (50);
        empty = ! holdsText (x, window, nameCellX, rowTop (0), nameCellWidth, nameCellHeight);
    }

    ASSERT_TRUE (empty) << "the table starts empty";

    const juce::File examples (TORVESK_EXAMPLES_DIR);
    const auto notes = home.get().getChildFile ("notes.txt");
    notes.replaceWithText ("not a sound");

    XDndSource source (x.get());
    ASSERT_TRUE (source.dropFiles (window, 200, 140, { examples.getChildFile ("bell.wav").getFullPathName().toStdString(),
                                                       notes.getFullPathName().toStdString(),
                                                       examples.getChildFile ("pad.wav").getFullPathName().toStdString(),
                                                       examples.getChildFile ("pluck.wav").getFullPathName().toStdString() }));

    bool listed = false;

    for (int waited = 0; waited < 5000 && ! listed; waited += 50)
    {
        juce::Thread::sleep (50);
        listed = holdsText (x, window, nameCellX, rowTop (2), nameCellWidth, nameCellHeight);
    }

    EXPECT_TRUE (listed) << "the third WAV file shows in the third row";
    EXPECT_TRUE (holdsText (x, window, nameCellX, rowTop (0), nameCellWidth, nameCellHeight));
    EXPECT_FALSE (holdsText (x, window, nameCellX, rowTop (3), nameCellWidth, nameCellHeight)) << "the text file is not listed";

    // ./scripts/screenshot.sh keeps this picture for the README.
    const auto screenshot = juce::SystemStats::getEnvironmentVariable ("TORVESK_SCREENSHOT", {});

    if (screenshot.isNotEmpty())
        saveScreenshot (x, window, juce::File (screenshot));

    x.sendCloseRequest (window);
    EXPECT_EQ (program->waitForExit (exitTimeoutMs), 0);
}

TEST_F (RunningProgram, AWavDragAfterARefusedOneIsTakenStraightOverTheTable)
{
    auto program = start();
    const auto window = x.waitForWindowTitled (windowTitle, program->pid(), startTimeoutMs);
    ASSERT_NE (window, 0u);
    XWarpPointer (x.get(), None, DefaultRootWindow (x.get()), 0, 0, 0, 0, 1, 1);
    XSync (x.get(), False);

    const auto notes = home.get().getChildFile (juce::String::fromUTF8 ("-notes ü.txt"));
    notes.replaceWithText ("not a sound");
    const auto bell = juce::File (TORVESK_EXAMPLES_DIR).getChildFile ("bell.wav");

    // Both drags enter straight over the table, at one point, with nothing in between.
    XDndSource source (x.get());
    ASSERT_TRUE (source.dropFiles (window, 200, 140, { notes.getFullPathName().toStdString() }));
    juce::Thread::sleep (300);
    EXPECT_FALSE (holdsText (x, window, nameCellX, rowTop (0), nameCellWidth, nameCellHeight)) << "the text file is not listed";

    ASSERT_TRUE (source.dropFiles (window, 200, 140, { bell.getFullPathName().toStdString() }));

    bool listed = false;

    for (int waited = 0; waited < 5000 && ! listed; waited += 50)
    {
        juce::Thread::sleep (50);
        listed = holdsText (x, window, nameCellX, rowTop (0), nameCellWidth, nameCellHeight);
    }

    EXPECT_TRUE (listed) << "the WAV file shows in the first row";

    x.sendCloseRequest (window);
    EXPECT_EQ (program->waitForExit (exitTimeoutMs), 0);
}

namespace
{
struct QuitRoad
{
    const char* name;
    std::function<void (XDisplay&, Window, ProgramUnderTest&)> ask;
};

void PrintTo (const QuitRoad& road, std::ostream* out)
{
    *out << road.name;
}

class EveryQuitRoad : public RunningProgram, public testing::WithParamInterface<QuitRoad> {};
} // namespace

TEST_P (EveryQuitRoad, EndsTheProgramInAnOrderlyQuit)
{
    auto program = start();
    const auto window = x.waitForWindowTitled (windowTitle, program->pid(), startTimeoutMs);
    ASSERT_NE (window, 0u);

    GetParam().ask (x, window, *program);

    EXPECT_EQ (program->waitForExit (exitTimeoutMs), 0);
    EXPECT_TRUE (x.windowsOf (windowTitle, program->pid()).empty());
}

INSTANTIATE_TEST_SUITE_P (
    RunningProgram, EveryQuitRoad,
    testing::Values (
        QuitRoad { "CloseButton", [] (XDisplay& x, Window w, ProgramUnderTest&) { x.sendCloseRequest (w); } },
        QuitRoad { "SIGTERM", [] (XDisplay&, Window, ProgramUnderTest& p) { p.sendSignal (SIGTERM); } },
        QuitRoad { "SIGINT", [] (XDisplay&, Window, ProgramUnderTest& p) { p.sendSignal (SIGINT); } }),
    [] (const testing::TestParamInfo<QuitRoad>& road) { return std::string (road.param.name); });
