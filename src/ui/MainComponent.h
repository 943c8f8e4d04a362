#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

// The whole content of the main window: the status line, the two visible buttons, the hint line,
// the progress bar and the logo, plus five buttons that lie below the visible area and take part
// in every enabling and disabling all the same. The layout is absolute and fixed.
class MainComponent final : public juce::Component,
                            public juce::MessageListener,
                            public juce::Button::Listener
{
public:
    MainComponent();
    ~MainComponent() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void handleMessage (const juce::Message& message) override;
    void buttonClicked (juce::Button* button) override;

    static constexpr int width = 650;
    static constexpr int height = 350;

private:
    // The sample list and the image builder take their places here.
    double progress = 0.0;
    // The programming job takes its place here.
    bool moduleConnected = false;
    // The drop zone takes its place here.

    std::unique_ptr<juce::TextButton> selectFileButton;
    std::unique_ptr<juce::TextButton> clearAllButton;
    std::unique_ptr<juce::TextButton> deleteButton;
    std::unique_ptr<juce::TextButton> loadListButton;
    std::unique_ptr<juce::TextButton> saveListButton;
    std::unique_ptr<juce::TextButton> sendToModuleButton;
    std::unique_ptr<juce::Label> waveStartLabel;
    std::unique_ptr<juce::TextEditor> waveStartEditor;
    std::unique_ptr<juce::Label> statusLabel;
    // The sample table takes its place here.
    std::unique_ptr<juce::TextButton> helpButton;
    std::unique_ptr<juce::ProgressBar> progressBar;
    std::unique_ptr<juce::Label> dragHintLabel;
    juce::Image logoImage;

    std::unique_ptr<juce::TextButton> makeButton (const juce::String& text, juce::Rectangle<int> bounds);
    std::unique_ptr<juce::Label> makeLabel (const juce::String& text, const juce::Font& font, juce::Rectangle<int> bounds);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainComponent)
};
