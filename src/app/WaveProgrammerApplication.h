#pragma once

#include "QuitRequestsOnMessageThread.h"
#include "SingleInstance.h"
#include "WindowPlatform.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

// The application object: names the program, keeps it to one running instance per user, opens
// the one window at start and closes it at the end. Every road to quitting ends in
// systemRequestedQuit.
class WaveProgrammerApplication final : public juce::JUCEApplication
{
public:
    // The exit code when no display can be opened; the line on stderr says why, and ./run.sh
    // offers the headless demo on seeing it.
    static constexpr int noDisplayExitCode = 1;

    WaveProgrammerApplication() = default;
    ~WaveProgrammerApplication() override;

    const juce::String getApplicationName() override;
    const juce::String getApplicationVersion() override;
    bool moreThanOneInstanceAllowed() override;
    void initialise (const juce::String& commandLine) override;
    void shutdown() override;
    void anotherInstanceStarted (const juce::String& commandLine) override;
    void systemRequestedQuit() override;

    // The fixed-size window whose only content is the main component.
    class MainWindow final : public juce::DocumentWindow
    {
    public:
        explicit MainWindow (const juce::String& name);
        ~MainWindow() override;

        void closeButtonPressed() override;

    private:
        std::unique_ptr<WindowPlatform> platform;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainWindow)
    };

private:
    // A second start of the same user hands itself over to the running instance and ends.
    bool initialiseApp() override;

    std::unique_ptr<MainWindow> mainWindow;

    // Platform layer of this program: one instance per user with the hand-over between
    // instances, and the system's quit requests and the program's own as one road.
    std::unique_ptr<SingleInstance> singleInstance;
    std::unique_ptr<QuitRequestsOnMessageThread> quitRequests;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WaveProgrammerApplication)
};
