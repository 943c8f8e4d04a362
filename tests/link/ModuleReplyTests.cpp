/*
 * Feeds SysEx frames to recogniseReply and checks the kind and value it reads from them. The table
 * works on raw bytes, where several of the rejected frames are a good one with a single byte
 * changed. A second test hands over a juce::MidiMessage instead, so both ways of calling are
 * covered.
 */
#include "link/protocol/ModuleReply.h"
#include "link/protocol/SysExProtocol.h"
#include "SysExFrames.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
using Kind = ModuleReply::Kind;

// Takes the frame by value, so the good frames shared by several rows stay unchanged. The index
// must lie inside the frame, since operator[] does not check it.
Bytes withByte (Bytes bytes, std::size_t index, juce::uint8 value)
{
    bytes[index] = value;
    return bytes;
}

struct ReplyCase
{
    const char* name;
    Bytes bytes;
    Kind kind;
    int value;
};
} // namespace

TEST (ModuleReply, RecognisesTheTwoRepliesAndIgnoresEverythingElse)
{
    const auto identifyReply = frame (SysEx::kIdentifyReply, { 3 });
    const auto statusReply = frame (SysEx::kStatusReply, { 0 });

    // Counting from 0, the command is byte 5 and its first data byte is byte 6. Index 3 thus turns
    // 54 into 55 and index 4 turns 7D into 7E, while rows with further bytes still take their
    // value from byte 6.
    const ReplyCase cases[] = {
        { "IdentifyReply", identifyReply, Kind::identifyReply, 3 },
        { "IdentifyReply with further bytes", frame (SysEx::kIdentifyReply, { 5, 0x11, 0x22 }), Kind::identifyReply, 5 },
        { "StatusReply code 0", statusReply, Kind::statusReply, 0 },
        { "StatusReply code 2", frame (SysEx::kStatusReply, { 2 }), Kind::statusReply, 2 },
        { "StatusReply code 3 with further bytes", frame (SysEx::kStatusReply, { 3, 0x40 }), Kind::statusReply, 3 },
        // F0 00 20 54 7D 00 F7: seven bytes, the code byte is missing.
        { "StatusReply without its code", frame (SysEx::kStatusReply, {}), Kind::ignored, 0 },
        { "IdentifyReply without its port", frame (SysEx::kIdentifyReply, {}), Kind::ignored, 0 },
        { "empty", {}, Kind::ignored, 0 },
        { "not a SysEx start", withByte (statusReply, 0, 0x90), Kind::ignored, 0 },
        { "other manufacturer", withByte (statusReply, 3, 0x55), Kind::ignored, 0 },
        { "other device byte", withByte (identifyReply, 4, 0x7E), Kind::ignored, 0 },
        { "the host's own Identify", frame (SysEx::kIdentify, { 3 }), Kind::ignored, 0 },
        { "the host's own DataChunk command", frame (SysEx::kDataChunk, { 0 }), Kind::ignored, 0 },
    };

    for (const auto& c : cases)
    {
        const auto reply = recogniseReply (c.bytes.data(), c.bytes.size());
        EXPECT_EQ (reply.kind, c.kind) << c.name;

        // The value of an ignored reply is not compared, so the 0 in those rows is only a filler.
        if (c.kind != Kind::ignored)
        {
            EXPECT_EQ (reply.value, c.value) << c.name;
        }
    }
}

TEST (ModuleReply, ReadsAJuceMidiMessage)
{
    const auto bytes = frame (SysEx::kStatusReply, { 2 });
    const auto reply = recogniseReply (juce::MidiMessage (bytes.data(), (int) bytes.size()));

    EXPECT_EQ (reply.kind, Kind::statusReply);
    EXPECT_EQ (reply.value, 2);
}
