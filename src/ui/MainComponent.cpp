#include "MainComponent.h"

#include "HelpDocument.h"
#include "ListFileDialogs.h"
#include "ResumeQuestion.h"

#include "common/UserMessage.h"
#include "compat/JuceFont.h"
#include "image/ListFile.h"
#include "image/PrepareRomFile.h"
#include "image/WaveRomLayout.h"
#include "link/CustomMessage.h"
#include "link/ports/ComputerMidiPorts.h"
#include "link/job/QueueProgramJob.h"
#include "samples/ChosenFiles.h"

#include <TorveskResources.h>

namespace
{
const juce::Colour backgroundColour (0xff93ddfc);
const juce::Colour statusTextColour (0xff0049fc);
const juce::Rectangle<int> logoArea (490, 292, 128, 36);
const juce::Rectangle<int> tableArea (8, 40, 464, 216);

juce::Font captionFont()
{
    return compat::makeFont (15.0f).withTypefaceStyle ("Regular");
}

juce::Font statusFont()
{
    return compat::makeFont (19.3f).withTypefaceStyle ("Regular");
}
} // namespace

MainComponent::MainComponent()
    : MainComponent (std::make_unique<ComputerMidiPorts>(), nullptr, LinkTiming {})
{
}

MainComponent::MainComponent (MidiPorts& ports, LinkTiming timing)
    : MainComponent (nullptr, &ports, timing)
{
}

MainComponent::MainComponent (std::unique_ptr<MidiPorts> ownedPorts, MidiPorts* otherPorts, LinkTiming timing)
    : productPorts (std::move (ownedPorts)),
      programmingJob (*this, otherPorts != nullptr ? *otherPorts : *productPorts, timing)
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
    waveStartEditor->setText (TRANS (WaveRomLayout::defaultWaveStartText));
    waveStartEditor->setBounds (544, 304, 56, 24);

    statusLabel = makeLabel (TRANS ("Module Connecting ...") + "\n", statusFont(), { 8, 8, 336, 24 });
    statusLabel->setColour (juce::Label::textColourId, statusTextColour);

    sampleTable = std::make_unique<CSampleTableList>();
    addAndMakeVisible (sampleTable.get());
    sampleTable->setName ("ShowFile");
    sampleTable->setBounds (tableArea);

    helpButton = makeButton (TRANS ("Help"), { 504, 448, 128, 24 });

    progressBar = std::make_unique<juce::ProgressBar> (progress);
    addAndMakeVisible (progressBar.get());
    progressBar->setName ("new component");
    progressBar->setBounds (8, 304, 448, 24);
    progressBar->setLookAndFeel (&progressBarLook);

    dragHintLabel = makeLabel (TRANS ("Drag WAV files into the window (up to 192kHz/24-bit)"), statusFont(), { 8, 264, 336, 24 });
    dragHintLabel->setColour (juce::Label::textColourId, statusTextColour);

    logoImage = juce::ImageCache::getFromMemory (BinaryData::logo_png, BinaryData::logo_pngSize);

    dropZone = std::make_unique<DropZoneComponent> ([this] (const juce::Array<juce::File>& files) { addFiles (files); });
    addAndMakeVisible (dropZone.get());
    dropZone->setBounds (tableArea);
    dropZone->setName ("DropZone");

    setSize (width, height);
    sampleTable->layoutColumns();
    keepUnseenButtonsOutOfKeyboardFocus();

    sampleList = std::make_unique<SampleList>();
    romBuilder = std::make_unique<CWaveRomBuilder>();

    waveStartLabel->setVisible (false);
    waveStartEditor->setVisible (false);
    setJobButtonsEnabled (false);
    moduleConnected = false;
    progressBar->setVisible (false);
    progressBar->setPercentageDisplay (true);

    onQuitRequested = []
    {
        if (auto* app = juce::JUCEApplicationBase::getInstance())
            app->systemRequestedQuit();
    };

    programmingJob.getLink().scanPorts();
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
    sampleTable = nullptr;
    helpButton = nullptr;
    progressBar = nullptr;
    dragHintLabel = nullptr;
    dropZone = nullptr;

    sampleList = nullptr;
    romBuilder = nullptr;

    // The remaining members go in reverse order: the logo, then the job, whose link closes the
    // module's ports before its queue goes, and last the ports it used.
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

void MainComponent::keepUnseenButtonsOutOfKeyboardFocus()
{
    // The buttons below the visible area are never seen: Tab must not reach them, nor Return
    // press one the user cannot see (Clear All would empty the list).
    for (auto* child : getChildren())
        if (dynamic_cast<juce::Button*> (child) != nullptr && ! getLocalBounds().intersects (child->getBounds()))
            child->setWantsKeyboardFocus (false);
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

//==============================================================================
void MainComponent::buttonClicked (juce::Button* button)
{
    if (button == selectFileButton.get())
    {
        selectWaveFiles();
    }
    else if (button == clearAllButton.get())
    {
        sampleList->clearEntries();
        refreshTable();
    }
    else if (button == deleteButton.get())
    {
        const int row = sampleTable->getSelectedRow();

        if (row >= 0)
        {
            sampleList->removeEntry (row);
            refreshTable();
        }
    }
    else if (button == loadListButton.get())
    {
        loadList (chooseListFileToLoad());
    }
    else if (button == saveListButton.get())
    {
        saveList (chooseListFileToSave());
    }
    else if (button == sendToModuleButton.get())
    {
        sendToModule();
    }
    else if (button == helpButton.get())
    {
        HelpDocument::open();
    }
}

void MainComponent::selectWaveFiles()
{
    juce::FileChooser chooser (TRANS ("Please selected the wave file you want to choose..."), juce::File(), "*.wav", true);

    if (chooser.browseForMultipleFilesToOpen())
        addFiles (chooser.getResults());
}

void MainComponent::addFiles (const juce::Array<juce::File>& files)
{
    juce::StringArray paths;

    for (const auto& file : files)
        paths.add (file.getFullPathName());

    // A refused batch adds nothing and leaves the table as it is.
    if (addChosenFiles (*sampleList, paths))
        refreshTable();
}

void MainComponent::refreshTable()
{
    sampleTable->setSamples (sampleList->getEntries());
    sampleTable->refresh();
}

void MainComponent::loadList (const juce::String& listFilePath)
{
    addListFileEntries (*sampleList, listFilePath);
    refreshTable();
}

void MainComponent::saveList (const juce::String& listFilePath)
{
    romBuilder->setWorkingList (sampleList->getEntries());

    // A list that could not be written leaves any older one as it was; the user is told why
    // rather than finding out when the list is missing later.
    if (! romBuilder->saveList (listFilePath) && romBuilder->getListFailure().isNotEmpty())
        showUserMessage (UserMessageIcon::none, {}, TRANS ("Open file fail!"), romBuilder->getListFailure());
}

void MainComponent::sendToModule()
{
    if (! moduleConnected)
        return;

    if (! prepareRomFile (*romBuilder, *sampleList, waveStartEditor->getText()))
        return;

    const auto workingFolder = romBuilder->getWorkingFolder();
    queueProgramJobFromWorkingFolder (programmingJob, workingFolder,
                                      askWhetherToGoOn (workingFolder, programmingJob.getLink().getDeviceName()),
                                      askWhetherToSendDespite);
}

//==============================================================================
void MainComponent::handleMessage (const juce::Message& message)
{
    if (const auto* status = dynamic_cast<const CCustomMessage*> (&message))
        reactToStatus (status->status, status->value1, status->value2, programmingJob, *this);
}

juce::Array<juce::Button*> MainComponent::jobButtons() const
{
    return { selectFileButton.get(), clearAllButton.get(), deleteButton.get(),
             loadListButton.get(), saveListButton.get(), sendToModuleButton.get() };
}

void MainComponent::setJobButtonsEnabled (bool enabled)
{
    for (auto* button : jobButtons())
        button->setEnabled (enabled);
}

void MainComponent::setStatusLine (const juce::String& text)
{
    statusLabel->setText (TRANS (text), juce::dontSendNotification);
}

void MainComponent::setModuleConnected (bool connected)
{
    moduleConnected = connected;
}

void MainComponent::showProgress (juce::Colour colour, const juce::String& text, double fraction, int, int, int)
{
    progressBar->setColour (juce::ProgressBar::foregroundColourId, colour);
    progressBar->setTextToDisplay (TRANS (text));
    progress = fraction;
    progressBar->setVisible (true);
}

void MainComponent::hideProgress()
{
    progressBar->setVisible (false);
    progress = 0.0;
}

void MainComponent::requestQuit()
{
    if (onQuitRequested)
        onQuitRequested();
}
