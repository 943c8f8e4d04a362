#pragma once

#include "link/CustomMessage.h"
#include "link/LinkStatus.h"
#include "link/job/QueueProgramJob.h"
#include "link/job/StatusReaction.h"
#include "support/UserMessageRecorder.h"

#include <functional>
#include <vector>

// The main component's end of the link, without a window: every status goes through the
// reaction table as in the window (boxes are recorded, a failure resets and searches again), and
// "Send to Module" is pressed each time the module answers while an image waits to be sent.
class ReactingListener final : public juce::MessageListener,
                               private StatusDisplay
{
public:
    void attach (ProgramJob& jobToUse) { job = &jobToUse; }

    // The next status 1 queues this image, as a click on "Send to Module" would.
    void sendOnConnect (const juce::File& image) { imageToSend = image; }

    void handleMessage (const juce::Message& message) override
    {
        const auto* posted = dynamic_cast<const CCustomMessage*> (&message);

        if (posted == nullptr || job == nullptr)
            return;

        statuses.push_back (posted->status);

        if (onStatus)
            onStatus (posted->status, posted->value1, posted->value2);

        reactToStatus (posted->status, posted->value1, posted->value2, *job, *this);

        if (posted->status == LinkStatus::connected && imageToSend != juce::File())
        {
            queueProgramJob (*job, imageToSend);
            imageToSend = juce::File();
        }
    }

    int count (int status) const { return (int) std::count (statuses.begin(), statuses.end(), status); }
    bool saw (int status) const { return count (status) > 0; }

    std::vector<int> statuses;
    std::vector<juce::String> statusLines;
    std::vector<juce::uint32> progressColours;
    bool quitRequested = false;
    UserMessageRecorder boxes;
    std::function<void (int status, int value1, int value2)> onStatus;

private:
    void setJobButtonsEnabled (bool) override {}
    void setModuleConnected (bool) override {}
    void hideProgress() override {}
    void requestQuit() override { quitRequested = true; }
    void setStatusLine (const juce::String& text) override { statusLines.push_back (text); }

    void showProgress (juce::Colour colour, const juce::String&, double, int, int, int) override
    {
        if (progressColours.empty() || progressColours.back() != colour.getARGB())
            progressColours.push_back (colour.getARGB());
    }

    ProgramJob* job = nullptr;
    juce::File imageToSend;
};
