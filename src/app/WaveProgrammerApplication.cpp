#include "WaveProgrammerApplication.h"

#include "common/AppInfo.h"
#include "ui/AlertUserMessages.h"
#include "ui/MainComponent.h"

#include <iostream>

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
    // One instance per user all the same: where the framework's mechanism does not serve (Linux),
    // initialiseApp keeps to it with a lock of the user's own (see SingleInstance).
    return ! SingleInstance::frameworkKeepsOneInstance();
}

bool WaveProgrammerApplication::initialiseApp()
{
    singleInstance = std::make_unique<SingleInstance>();

    // Another instance of this user runs: it has been handed this start, which ends here.
    if (! singleInstance->claim (getApplicationName(), getCommandLineParameters()))
        return false;

    // Off macOS the application class adds nothing to the base's start-up (it only sets up the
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

    singleInstance->listen (getApplicationName(),
                            [this] (const juce::String& commandLine) { anotherInstanceStarted (commandLine); });
    quitRequests = std::make_unique<QuitRequestsOnMessageThread> ([this] { systemRequestedQuit(); });

    mainWindow.reset (new MainWindow (getApplicationName()));

    // The main component asks for the end after the boxes of statuses 2 and 23, from inside the
    // handler that showed the box; the request must reach the top of the message loop.
    if (auto* content = dynamic_cast<MainComponent*> (mainWindow->getContentComponent()))
        content->onQuitRequested = [this] { quitRequests->requestQuit(); };
}

void WaveProgrammerApplication::shutdown()
{
    mainWindow = nullptr;
    quitRequests = nullptr;
    singleInstance = nullptr;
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

    if (auto* peer = getPeer())
        platform = std::make_unique<WindowPlatform> (*peer);

    setVisible (true);
}

WaveProgrammerApplication::MainWindow::~MainWindow() = default;

void WaveProgrammerApplication::MainWindow::closeButtonPressed()
{
    juce::JUCEApplication::getInstance()->systemRequestedQuit();
}
