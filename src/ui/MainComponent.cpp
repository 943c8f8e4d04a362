#include "MainComponent.h"

#include <TorveskResources.h>

namespace
{
const juce::Colour backgroundColour (0xff93ddfc);
const juce::Colour statusTextColour (0xff0049fc);
const juce::Rectangle<int> logoArea (490, 292, 128, 36);

juce::Font captionFont()
{
    return juce::Font (15.0f, juce::Font::plain).withTypefaceStyle ("Regular");
}

juce::Font statusFont()
{
    return juce::Font (19.3f, juce::Font::plain).withTypefaceStyle ("Regular");
}
} // namespace

MainComponent::MainComponent()
{
    selectFileButton = makeButton (TRANS ("Select File"), { 488, 48, 126, 24 });
    clearAllButton = makeButton (TRANS ("Clear All"), { 384, 424, 126, 24 });
    deleteButton = makeButton (TRANS ("Delete"), { 240, 376, 126, 24 });
    loadListButton = makeButton (TRANS ("Load List"), { 80, 408, 120, 24 });
    saveListButton = makeButton (TRANS ("Save List"), { 280, 400, 112, 24 });
    sendToModuleButton = makeButton (TRANS ("Send to Module"), { 488, 88, 128, 24 });

    waveStartLabel = makeLabel (TRANS ("WaveStart(Hex):"), captionFont(), { 416, 304, 112, 24 });

    waveStartEditor = std::make_unique<juce::TextEditor> ("new text editor");
    addAndMakeVisible (waveStartEditor.get());
    waveStartEditor->setMultiLine (false);
    waveStartEditor->setReturnKeyStartsNewLine (false);
    waveStartEditor->setReadOnly (true);
    waveStartEditor->setScrollbarsShown (true);
    waveStartEditor->setCaretVisible (false);
    waveStartEditor->setPopupMenuEnabled (true);
    waveStartEditor->setText (TRANS ("0x502"));
    waveStartEditor->setBounds (544, 304, 56, 24);

    statusLabel = makeLabel (TRANS ("Module Connecting ...") + "\n", statusFont(), { 8, 8, 336, 24 });
    statusLabel->setColour (juce::Label::textColourId, statusTextColour);

    helpButton = makeButton (TRANS ("Help"), { 504, 448, 128, 24 });

    progressBar = std::make_unique<juce::ProgressBar> (progress);
    addAndMakeVisible (progressBar.get());
    progressBar->setName ("new component");
    progressBar->setBounds (8, 304, 448, 24);

    dragHintLabel = makeLabel (TRANS ("Drag WAV files into the window (up to 192kHz/24-bit)"), statusFont(), { 8, 264, 336, 24 });
    dragHintLabel->setColour (juce::Label::textColourId, statusTextColour);

    logoImage = juce::ImageCache::getFromMemory (BinaryData::logo_png, BinaryData::logo_pngSize);

    setSize (width, height);

    waveStartLabel->setVisible (false);
    waveStartEditor->setVisible (false);

    for (auto* button : { selectFileButton.get(), clearAllButton.get(), deleteButton.get(),
                          loadListButton.get(), saveListButton.get(), sendToModuleButton.get() })
        button->setEnabled (false);

    moduleConnected = false;

    progressBar->setVisible (false);
    progressBar->setPercentageDisplay (true);
}

MainComponent::~MainComponent()
{
    selectFileButton = nullptr;
    clearAllButton = nullptr;
    deleteButton = nullptr;
    loadListButton = nullptr;
    saveListButton = nullptr;
    sendToModuleButton = nullptr;
    waveStartLabel = nullptr;
    waveStartEditor = nullptr;
    statusLabel = nullptr;
    helpButton = nullptr;
    progressBar = nullptr;
    dragHintLabel = nullptr;
}

std::unique_ptr<juce::TextButton> MainComponent::makeButton (const juce::String& text, juce::Rectangle<int> bounds)
{
    auto button = std::make_unique<juce::TextButton> ("new button");
    addAndMakeVisible (button.get());
    button->setButtonText (text);
    button->addListener (this);
    button->setBounds (bounds);
    return button;
}

std::unique_ptr<juce::Label> MainComponent::makeLabel (const juce::String& text, const juce::Font& font, juce::Rectangle<int> bounds)
{
    auto label = std::make_unique<juce::Label> ("new label", text);
    addAndMakeVisible (label.get());
    label->setFont (font);
    label->setJustificationType (juce::Justification::centredLeft);
    label->setEditable (false, false, false);
    label->setColour (juce::TextEditor::textColourId, juce::Colours::black);
    label->setColour (juce::TextEditor::backgroundColourId, juce::Colour (0x00000000));
    label->setBounds (bounds);
    return label;
}

void MainComponent::paint (juce::Graphics& g)
{
    g.fillAll (backgroundColour);
    g.setColour (juce::Colours::black);

    if (logoImage.isValid())
        g.drawImage (logoImage, logoArea.getX(), logoArea.getY(), logoArea.getWidth(), logoArea.getHeight(),
                     0, 0, logoImage.getWidth(), logoImage.getHeight());
}

void MainComponent::resized()
{
    // The layout is fixed: every child got its bounds in the constructor.
}

void MainComponent::handleMessage (const juce::Message&)
{
}

void MainComponent::buttonClicked (juce::Button*)
{
}
