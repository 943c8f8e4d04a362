#include "WaveProgrammerApplication.h"

#include "AppIcon.h"
#include "common/AppInfo.h"
#include "ui/AlertUserMessages.h"
#include "ui/MainComponent.h"

#include <iostream>

namespace
{
constexpr int handOverAttempts = 20;
constexpr int handOverRetryMs = 100;
} // namespace

WaveProgrammerApplication::~WaveProgrammerApplication()
{
    mainWindow = nullptr;
}

const juce::String WaveProgrammerApplication::getApplicationName()
{
    return AppInfo::name;
}

const juce::String WaveProgrammerApplication::getApplicationVersion()
{
    return AppInfo::version;
}

bool WaveProgrammerApplication::moreThanOneInstanceAllowed()
{
    // One instance per user all the same: initialiseApp keeps to it with a lock of the user's own.
    // Answering false would make the framework take its own instance lock as well, one file in
    // /var/tmp for the whole machine (see InstanceLock).
    return true;
}

bool WaveProgrammerApplication::initialiseApp()
{
    instanceLock = std::make_unique<InstanceLock> (getApplicationName());

    if (! instanceLock->isHeld())
    {
        // Another instance of this user runs: bring its window to the front, and end. It may be
        // starting still, and not listen yet.
        for (int attempt = 0; attempt < handOverAttempts; ++attempt)
        {
            if (InstanceHandover::handOver (getApplicationName(), getCommandLineParameters()))
                break;

            juce::Thread::sleep (handOverRetryMs);
        }

        return false;
    }

    // On Linux the application class adds nothing to the base's start-up (it only sets up the
    // macOS menu), and its own override is private.
    return juce::JUCEApplicationBase::initialiseApp();
}

void WaveProgrammerApplication::initialise (const juce::String&)
{
    // Without a display (DISPLAY naming one that is not there) JUCE has no screen to place the
    // window on and would crash doing so: say why and end instead.
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
    {
        std::cerr << getApplicationName() << ": cannot open the display"
                  << (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isNotEmpty()
                          ? " (DISPLAY=" + juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}) + ")" : juce::String())
                  << "; the window cannot be shown." << std::endl;
        setApplicationReturnValue (noDisplayExitCode);
        quit();
        return;
    }

    installAlertUserMessages();

    instanceHandover = std::make_unique<InstanceHandover> (
        getApplicationName(), [this] (const juce::String& commandLine) { anotherInstanceStarted (commandLine); });
    quitSignals = std::make_unique<QuitSignals> ([this] { systemRequestedQuit(); });

    mainWindow.reset (new MainWindow (getApplicationName()));

    // The main component asks for the end after the boxes of statuses 2 and 23, from inside the
    // handler that showed the box; the request must reach the top of the message loop.
    if (auto* content = dynamic_cast<MainComponent*> (mainWindow->getContentComponent()))
        content->onQuitRequested = [this] { quitSignals->requestQuit(); };
}

void WaveProgrammerApplication::shutdown()
{
    mainWindow = nullptr;
    quitSignals = nullptr;
    instanceHandover = nullptr;
    instanceLock = nullptr;
}

void WaveProgrammerApplication::anotherInstanceStarted (const juce::String&)
{
    // The other start's command line is ignored, like our own.
    if (mainWindow != nullptr)
        mainWindow->toFront (true);
}

void WaveProgrammerApplication::systemRequestedQuit()
{
    quit();
}

//==============================================================================
WaveProgrammerApplication::MainWindow::MainWindow (const juce::String& name)
    : juce::DocumentWindow (name,
                            juce::Colours::lightgrey,
                            juce::DocumentWindow::minimiseButton | juce::DocumentWindow::closeButton,
                            true)
{
    setUsingNativeTitleBar (true);
    setContentOwned (new MainComponent(), true);
    centreWithSize (getWidth(), getHeight());

    // On Windows the window takes the executable's icon by itself; on Linux the icon has to be
    // given to the native window, and the window manager has to be kept from resizing it.
    if (auto* peer = getPeer())
    {
        peer->setIcon (loadAppIcon());
        fixedSize = std::make_unique<FixedWindowSize> (*peer);
    }

    setVisible (true);
}

WaveProgrammerApplication::MainWindow::~MainWindow() = default;

void WaveProgrammerApplication::MainWindow::closeButtonPressed()
{
    juce::JUCEApplication::getInstance()->systemRequestedQuit();
}
