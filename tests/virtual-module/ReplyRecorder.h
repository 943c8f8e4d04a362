#pragma once

#include "link/ports/MidiPorts.h"
#include "link/protocol/ModuleReply.h"

#include <functional>
#include <mutex>
#include <thread>
#include <vector>

// The host's end of the module's input ports: records every message delivered, as the host
// reads it ("identify 3", "status 0", "ignored"), with the port and the thread that delivered it.
class ReplyRecorder final : public MidiInputPortCallback
{
public:
    void handleIncomingMidiMessage (MidiInputPort& source, const juce::MidiMessage& message) override
    {
        {
            const std::lock_guard<std::mutex> guard (lock);
            replies.push_back (describe (recogniseReply (message)));
            sources.push_back (&source);
            threads.push_back (std::this_thread::get_id());
        }

        if (onReply)
            onReply (source, message);
    }

    static std::string describe (const ModuleReply& reply)
    {
        switch (reply.kind)
        {
            case ModuleReply::Kind::identifyReply: return "identify " + std::to_string (reply.value);
            case ModuleReply::Kind::statusReply:   return "status " + std::to_string (reply.value);
            case ModuleReply::Kind::ignored:       break;
        }

        return "ignored";
    }

    std::vector<std::string> getReplies() const
    {
        const std::lock_guard<std::mutex> guard (lock);
        return replies;
    }

    std::vector<MidiInputPort*> getSources() const
    {
        const std::lock_guard<std::mutex> guard (lock);
        return sources;
    }

    std::vector<std::thread::id> getThreads() const
    {
        const std::lock_guard<std::mutex> guard (lock);
        return threads;
    }

    // Set before the port starts; runs on the delivering thread after the reply was recorded.
    std::function<void (MidiInputPort&, const juce::MidiMessage&)> onReply;

private:
    mutable std::mutex lock;
    std::vector<std::string> replies;
    std::vector<MidiInputPort*> sources;
    std::vector<std::thread::id> threads;
};
