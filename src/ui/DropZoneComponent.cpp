#include "DropZoneComponent.h"

#include "compat/JuceChecked.h"
#include "compat/JuceFont.h"

static_assert (compat::isCheckedJuce (0x070005, 0x080006),
               "DropZoneComponent::forgetRefusedDrag was read against JUCE 7.0.5 and 8.0.6 only: read "
               "this JUCE's juce_gui_basics/windows/juce_ComponentPeer.cpp (DragHelpers, handleDragMove, "
               "handleDragExit, handleDragDrop: when a drag is judged and when the judged component is "
               "forgotten), run RunningProgram.AWavDragAfterARefusedOneIsTakenStraightOverTheTable, "
               "then add the version here");

DropZoneComponent::DropZoneComponent (FilesCallback callback)
    : onFilesDropped (std::move (callback))
{
}

DropZoneComponent::~DropZoneComponent() = default;

void DropZoneComponent::mouseEnter (const juce::MouseEvent&)
{
    isMouseOver = true;
    repaint();
}

void DropZoneComponent::mouseExit (const juce::MouseEvent&)
{
    isMouseOver = false;
    repaint();
}

void DropZoneComponent::paint (juce::Graphics& g)
{
    if (! isMouseOver && ! isDragging)
        return;

    g.fillAll (juce::Colours::lightblue.withAlpha (0.5f));

    g.setColour (juce::Colours::blue);
    g.drawRect (getLocalBounds().toFloat(), 2.0f);

    g.setColour (juce::Colours::black);
    g.setFont (compat::makeFont (14.0f));
    g.drawText (TRANS ("Drop WAV files here"), getLocalBounds(), juce::Justification::centred, true);
}

bool DropZoneComponent::isInterestedInFileDrag (const juce::StringArray& files)
{
    for (const auto& path : files)
        if (path.toLowerCase().endsWith (".wav"))
            return true;

    forgetRefusedDrag();
    return false;
}

void DropZoneComponent::forgetRefusedDrag()
{
    // JUCE's window (7.0.5 and 8.0.6) judges a drag only when the component under it changes, and forgets
    // that component only after a drag that found a target. After a refused drop, a later drag
    // entering straight over this zone would never be judged: no highlight, no drop, until the
    // pointer had crossed another component. A drag exit on the window makes it forget; it touches
    // nothing else, as a refused drag has no target to leave. The next move of this drag, or the
    // next drag, is then judged afresh.
    if (auto* peer = getPeer())
        peer->handleDragExit ({});
}

void DropZoneComponent::fileDragEnter (const juce::StringArray&, int, int)
{
    isDragging = true;
    repaint();
}

void DropZoneComponent::fileDragExit (const juce::StringArray&)
{
    isDragging = false;
    repaint();
}

bool DropZoneComponent::isAcceptedDrop (const juce::String& path)
{
    // File managers hand over full paths; anything else cannot name a file reliably.
    if (path.isEmpty() || ! juce::File::isAbsolutePath (path))
        return false;

    // A folder whose name ends in ".wav" passes here too; the sample list's reader reports it.
    const juce::File file (path);
    return file.exists() && file.getFileExtension().toLowerCase() == ".wav";
}

void DropZoneComponent::filesDropped (const juce::StringArray& files, int, int)
{
    isDragging = false;

    juce::Array<juce::File> accepted;

    for (const auto& path : files)
        if (isAcceptedDrop (path))
            accepted.add (juce::File (path));

    if (! accepted.isEmpty() && onFilesDropped)
        onFilesDropped (accepted);

    repaint();
}
