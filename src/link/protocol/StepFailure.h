#pragma once

#include <juce_core/juce_core.h>

// The request the module was last asked to carry out, as a failure names it to the user.
struct ModuleRequest
{
    enum class Kind
    {
        none,
        loaderChunk,
        flashCheck,
        erase,
        imageChunk
    };

    Kind kind = Kind::none;

    // Chunks: which one, from 1, of how many in the block. Erases: which one, from 1, of how many
    // sectors in the range.
    int number = 0;
    int count = 0;

    // Erases: the sector's index in the flash.
    int sector = -1;

    bool operator== (const ModuleRequest& other) const noexcept
    {
        return kind == other.kind && number == other.number && count == other.count && sector == other.sector;
    }
};

// Why a step ended at the module: it refused a request, gave up on it (code 3), or never
// answered it.
struct StepFailure
{
    enum class Reason
    {
        none,
        refused,
        gaveUp,
        noReply,
        notSent    // the request did not leave the host in the time its bytes allow
    };

    Reason reason = Reason::none;
    int code = 0;  // the module's reply code, for refused and gaveUp
    ModuleRequest request;

    // notSent: the bytes of the message under way, and the time they were allowed.
    int messageBytes = 0;
    int sendLimitMs = 0;

    bool operator== (const StepFailure& other) const noexcept
    {
        return reason == other.reason && code == other.code && request == other.request
               && messageBytes == other.messageBytes && sendLimitMs == other.sendLimitMs;
    }
};

// "chunk 3 of 74 of the image", "the erase of sector 1282 (2 of 3)", "the flash check".
juce::String describeRequest (const ModuleRequest& request);

// One sentence for the user: "the module refused chunk 3 of 74 of the image with code 1". Empty
// when there is no failure.
juce::String describeStepFailure (const StepFailure& failure);
