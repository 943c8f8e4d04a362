#pragma once

#include <juce_core/juce_core.h>

#include <chrono>
#include <functional>
#include <optional>
#include <vector>

// One MIDI port as the host lists it.
struct VirtualPort
{
    juce::String name;

    // False for another device's port: messages sent there go nowhere, and nothing arrives on it.
    bool reachesModule = true;

    // How many times the port can be opened; -1 for always. Later openings fail.
    int opensAllowed = -1;

    static VirtualPort module (const juce::String& name) { return { name, true, -1 }; }
    static VirtualPort otherDevice (const juce::String& name) { return { name, false, -1 }; }
};

// Picks one received message, counting from 0. With a command byte, it counts the messages with
// that command; without one, it counts the messages that get a status reply (chunks, erases and
// flash checks), so that the Identify messages of repeated port searches do not shift the count.
struct MessageSelector
{
    std::optional<juce::uint8> command;
    int index = 0;

    static MessageSelector answered (int index) { return { std::nullopt, index }; }
    static MessageSelector withCommand (juce::uint8 command, int index) { return { command, index }; }
};

// A reply the host must ignore.
enum class MalformedReply
{
    none,
    notSysEx,      // a note-on
    missingCode,   // a status reply of seven bytes, without its code byte
    wrongHeader,   // another manufacturer's ID
    otherCommand   // the module's header with a command the host does not know
};

struct VirtualModuleSettings
{
    // The name of the module's ports. The host finds a module by its port names, so a name
    // without "Torvesk", "Dovri" or "QOR" hides it.
    juce::String name = "Torvesk Virtual Module";

    // The ports the host sees, in the system's order. Empty lists mean one input and one output,
    // both the module's and both called name.
    std::vector<VirtualPort> inputs;
    std::vector<VirtualPort> outputs;

    // The answer to FlashCheck: 0 says the flash is supported, anything else that it is not.
    int flashCheckCode = 0;

    // The code of the status reply to a message the module refuses.
    int refusalCode = 1;

    // Keep a copy of every received message (for the .syx trace and for tests).
    bool recordMessages = true;

    // Faults, each off by default.

    // From the selected message on, the module neither carries out nor answers anything.
    std::optional<MessageSelector> silentFrom;

    // The selected message is not carried out and is answered with a status reply of failureCode.
    std::optional<MessageSelector> failAt;
    int failureCode = 3;

    // A status reply with code 2 ("busy") before each final status reply.
    bool busyBeforeEachReply = false;

    // A wait before each reply the module sends.
    std::chrono::milliseconds replyDelay { 0 };

    // How the module waits out replyDelay. Empty: it sleeps on its own thread, waking early when
    // it is stopped. Tests may pass a function of their own.
    std::function<void (std::chrono::milliseconds)> waitBeforeReply;

    // IdentifyReply messages per Identify.
    int identifyReplies = 1;

    // The port number every IdentifyReply carries instead of the one received.
    std::optional<int> identifyReplyPort;

    // A reply of this kind before every reply.
    MalformedReply malformedBeforeEachReply = MalformedReply::none;

    // Answer Identify and nothing else: everything else is neither carried out nor answered.
    bool answerOnlyIdentify = false;
};
