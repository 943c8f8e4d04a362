#include "StepFailure.h"

juce::String describeRequest (const ModuleRequest& request)
{
    const auto ofCount = [&] { return juce::String (request.number) + " of " + juce::String (request.count); };

    switch (request.kind)
    {
        case ModuleRequest::Kind::loaderChunk:  return "chunk " + ofCount() + " of the loader";
        case ModuleRequest::Kind::imageChunk:   return "chunk " + ofCount() + " of the image";
        case ModuleRequest::Kind::flashCheck:   return "the flash check";
        case ModuleRequest::Kind::erase:        return "the erase of sector " + juce::String (request.sector) + " (" + ofCount() + ")";
        case ModuleRequest::Kind::none:         break;
    }

    return "a request";
}

juce::String describeStepFailure (const StepFailure& failure)
{
    const auto request = describeRequest (failure.request);

    switch (failure.reason)
    {
        case StepFailure::Reason::refused:  return "the module refused " + request + " with code " + juce::String (failure.code);
        case StepFailure::Reason::gaveUp:   return "the module gave up (code 3) on " + request;
        case StepFailure::Reason::noReply:  return "the module did not answer " + request;
        case StepFailure::Reason::notSent:
            return request + " did not leave the host in " + juce::String (failure.sendLimitMs / 1000.0, 1) + " s, more than its "
                   + juce::String (failure.messageBytes) + " bytes need on the slowest MIDI cable: the MIDI interface took no more bytes";
        case StepFailure::Reason::none:     break;
    }

    return {};
}
