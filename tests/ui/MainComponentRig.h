#pragma once

#include "ui/MainComponent.h"

#include "link/CustomMessage.h"
#include "support/MessageLoop.h"
#include "support/ScopedEnvironment.h"
#include "support/TemporaryFolder.h"
#include "support/TestLinkTiming.h"
#include "support/UserMessageRecorder.h"
#include "support/UserQuestionRecorder.h"
#include "virtual-module/VirtualModule.h"

#include <functional>

// A main component wired to the software module's ports, with short link periods, its working
// folder in a temporary folder, its message boxes and questions recorded and its quit requests
// counted.
class MainComponentRig final
{
public:
    explicit MainComponentRig (VirtualModuleSettings settings = {})
        : module (std::move (settings))
    {
        component.onQuitRequested = [this] { ++quitRequests; };
    }

    // Delivers one status as the link would post it.
    void post (int status, int value1 = 0, int value2 = 0)
    {
        component.handleMessage (CCustomMessage (status, value1, value2));
    }

    static bool dispatchUntil (const std::function<bool()>& condition, int timeoutMs = 20000)
    {
        return runMessageLoopUntil (condition, timeoutMs);
    }

    juce::Component& child (int index) { return *component.getChildComponent (index); }
    juce::Button& button (int index) { return dynamic_cast<juce::Button&> (child (index)); }
    juce::Label& statusLabel() { return dynamic_cast<juce::Label&> (child (statusLabelIndex)); }
    juce::ProgressBar& progressBar() { return dynamic_cast<juce::ProgressBar&> (child (progressBarIndex)); }
    CSampleTableList& table() { return dynamic_cast<CSampleTableList&> (child (sampleTableIndex)); }

    bool jobButtonsEnabled (bool enabled)
    {
        for (int index : jobButtonIndices)
            if (button (index).isEnabled() != enabled)
                return false;

        return true;
    }

    void click (int index) { component.buttonClicked (&button (index)); }

    juce::File imageFile() const { return workingFolder.get().getChildFile ("rwtemp.rom"); }

    // Child indices, in the order the component adds its children.
    static constexpr int selectFileIndex = 0, clearAllIndex = 1, deleteIndex = 2, loadListIndex = 3, saveListIndex = 4,
                         sendToModuleIndex = 5, statusLabelIndex = 8, sampleTableIndex = 9, helpIndex = 10,
                         progressBarIndex = 11, dropZoneIndex = 13;
    static constexpr int jobButtonIndices[] = { 0, 1, 2, 3, 4, 5 };

    TemporaryFolder workingFolder;
    ScopedEnvironment configHome { "XDG_CONFIG_HOME", workingFolder.get().getFullPathName() };
    VirtualModule module;
    UserMessageRecorder messages;
    UserQuestionRecorder questions;
    int quitRequests = 0;
    MainComponent component { module.getPorts(), testTiming() };
};
