#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// The drop target for WAV files dragged in from the file manager. It lies over the sample table,
// stays transparent while nothing happens, and shows a highlight with "Drop WAV files here"
// while the mouse or a file drag is over it. Accepted drops go to one callback.
class DropZoneComponent final : public juce::Component,
                                public juce::FileDragAndDropTarget
{
public:
    using FilesCallback = std::function<void (const juce::Array<juce::File>&)>;

    explicit DropZoneComponent (FilesCallback onFilesDropped);
    ~DropZoneComponent() override;

    void mouseEnter (const juce::MouseEvent& event) override;
    void mouseExit (const juce::MouseEvent& event) override;
    void paint (juce::Graphics& g) override;

    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void fileDragEnter (const juce::StringArray& files, int x, int y) override;
    void fileDragExit (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;

    // True for a path that names an existing entry whose extension is ".wav" in any letter case.
    static bool isAcceptedDrop (const juce::String& path);

private:
    void forgetRefusedDrag();

    FilesCallback onFilesDropped;
    bool isDragging = false;
    bool isMouseOver = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DropZoneComponent)
};
