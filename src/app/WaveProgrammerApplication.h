#pragma once

#include "InstanceHandover.h"
#include "QuitSignals.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

// The application object: names the program, keeps it to one running instance, opens the one
// window at start and closes it at the end. Every road to quitting ends in systemRequestedQuit.
class WaveProgrammerApplication final : public juce::JUCEApplication
{
public:
    // The exit code when no display can be opened, so that a script can offer something else.
    static constexpr int noDisplayExitCode = 3;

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
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainWindow)
    };

private:
    // Before the framework refuses a second instance, hand its start over to the running one.
    bool initialiseApp() override;

    std::unique_ptr<MainWindow> mainWindow;

    // Platform layer of this program on Linux: the hand-over between instances, and SIGTERM and
    // SIGINT as quit requests.
    std::unique_ptr<InstanceHandover> instanceHandover;
    std::unique_ptr<QuitSignals> quitSignals;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WaveProgrammerApplication)
};
