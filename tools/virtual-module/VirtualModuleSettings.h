#pragma once

#include <juce_core/juce_core.h>

#include <chrono>
#include <functional>
#include <optional>
#include <vector>

// One MIDI port as the host lists it. A device's ports come in pairs: the module answers a message
// that came in on its k-th output on its k-th input (counting the module's ports only).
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

// One fault of the module: the message it strikes and what the module does with that message
// instead of carrying it out and answering as usual. A fault strikes once, at the first message
// it names; the module behaves from then on. FaultGrammar.h gives the faults a written form.
struct ModuleFault
{
    enum class When
    {
        identify,
        loader,       // the loader's first chunk
        flashCheck,
        erase,        // the number-th erase since the last loader began
        chunk         // the number-th chunk since the last BeginFlashWrite
    };

    enum class What
    {
        code,         // answer value instead of 0 (Identify: the port number value); the message is
                      // not carried out unless value is 0
        silent,       // not carried out, never answered
        busy,         // answer 2 (busy), then the normal answer 100 ms later
        busySilent,   // not carried out; answer 2, then nothing
        late,         // the normal answer after value milliseconds
        twice         // the normal answer, sent two times
    };

    When when = When::identify;
    int number = 1;
    What what = What::code;
    int value = 0;

    bool operator== (const ModuleFault& other) const noexcept
    {
        return when == other.when && number == other.number && what == other.what && value == other.value;
    }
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

    // Faults at single messages, each striking once.
    std::vector<ModuleFault> faults;

    // Faults of every message, each off by default.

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
