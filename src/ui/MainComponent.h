#pragma once

#include "CSampleTableList.h"
#include "DropZoneComponent.h"
#include "ProgressBarLook.h"

#include "image/CWaveRomBuilder.h"
#include "link/job/StatusReaction.h"
#include "samples/SampleList.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

// The whole content of the main window. It owns the sample list and its table, the drop zone, the
// image builder and the programming job with the module link; it turns every button into its
// command and every status of the link into texts, colours, progress, message boxes and enabling.
// The layout is absolute and fixed; five buttons lie below the visible area and take part in
// every enabling all the same.
class MainComponent final : public juce::Component,
                            public juce::MessageListener,
                            public juce::Button::Listener,
                            private StatusDisplay
{
public:
    // The product: the computer's MIDI ports, the link's own periods.
    MainComponent();

    // Tests and demonstrations: other ports (the software module's) and shorter periods.
    MainComponent (MidiPorts& ports, LinkTiming timing);

    ~MainComponent() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void handleMessage (const juce::Message& message) override;
    void buttonClicked (juce::Button* button) override;

    // Adds chosen or dropped files under the 1024 limit, then refreshes the table.
    void addFiles (const juce::Array<juce::File>& files);

    // What "Load List" and "Save List" do with the file their dialog returned (empty when it was
    // cancelled).
    void loadList (const juce::String& listFilePath);
    void saveList (const juce::String& listFilePath);

    // The fraction the progress bar shows.
    double getProgress() const noexcept { return progress; }

    // What ends the program after statuses 2 and 23; by default the application's quit request.
    std::function<void()> onQuitRequested;

    static constexpr int width = 650;
    static constexpr int height = 350;

private:
    MainComponent (std::unique_ptr<MidiPorts> ownedPorts, MidiPorts* otherPorts, LinkTiming timing);

    void selectWaveFiles();
    void refreshTable();
    void sendToModule();
    juce::Array<juce::Button*> jobButtons() const;
    void keepUnseenButtonsOutOfKeyboardFocus();

    // StatusDisplay: how the link's statuses show in the window.
    void setJobButtonsEnabled (bool enabled) override;
    void setStatusLine (const juce::String& text) override;
    void setModuleConnected (bool connected) override;
    void showProgress (juce::Colour colour, const juce::String& text, double fraction, int status, int value1, int value2) override;
    void hideProgress() override;
    void requestQuit() override;

    // The computer's MIDI ports when the component made them itself.
    std::unique_ptr<MidiPorts> productPorts;

    std::unique_ptr<SampleList> sampleList;
    std::unique_ptr<CWaveRomBuilder> romBuilder;
    double progress = 0.0;
    ProgramJob programmingJob;
    bool moduleConnected = false;
    std::unique_ptr<DropZoneComponent> dropZone;

    std::unique_ptr<juce::TextButton> selectFileButton;
    std::unique_ptr<juce::TextButton> clearAllButton;
    std::unique_ptr<juce::TextButton> deleteButton;
    std::unique_ptr<juce::TextButton> loadListButton;
    std::unique_ptr<juce::TextButton> saveListButton;
    std::unique_ptr<juce::TextButton> sendToModuleButton;
    std::unique_ptr<juce::Label> waveStartLabel;
    std::unique_ptr<juce::TextEditor> waveStartEditor;
    std::unique_ptr<juce::Label> statusLabel;
    std::unique_ptr<CSampleTableList> sampleTable;
    std::unique_ptr<juce::TextButton> helpButton;
    ProgressBarLook progressBarLook;  // before the bar, which draws with it until it is deleted
    std::unique_ptr<juce::ProgressBar> progressBar;
    std::unique_ptr<juce::Label> dragHintLabel;
    juce::Image logoImage;

    std::unique_ptr<juce::TextButton> makeButton (const juce::String& text, juce::Rectangle<int> bounds);
    std::unique_ptr<juce::Label> makeLabel (const juce::String& text, const juce::Font& font, juce::Rectangle<int> bounds);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainComponent)
};
