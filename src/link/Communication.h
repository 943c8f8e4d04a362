#pragma once

#include "protocol/BlockTransfer.h"
#include "LinkTiming.h"
#include "ReplyWatch.h"
#include "WrittenBefore.h"

#include <optional>
#include "ports/MidiSender.h"
#include "protocol/SectorTable.h"
#include "protocol/StepFailure.h"

#include <array>
#include <memory>
#include <map>
#include <mutex>
#include <vector>

class ProgramJob;
class PortsToClose;

// What the link is doing, read in one piece under its lock: for the command line's progress
// figures and for tests.
struct LinkState
{
    bool connected = false;
    int step = -1;
    int scanAttempts = 0;
    int inputCount = 0;
    int outputCount = 0;
    bool timerRunning = false;
    bool hasModuleInput = false;
    bool hasModuleOutput = false;
    juce::String moduleInputIdentifier;
    juce::String moduleOutputIdentifier;
    bool loaderHeld = false;
    bool imageHeld = false;
    bool blockActive = false;
    int sectorCount = 0;

    // The bytes the erase range covers, from the write's base address on.
    juce::int64 eraseRangeBytes = 0;

    // A request to the module (a chunk, an erase or the flash check) waits for its final reply.
    bool replyOutstanding = false;

    // The module's output still has a message queued or on its way out.
    bool outputSending = false;

    // Why the last job failed at the module, if it did: the code and the request it struck.
    StepFailure lastFailure;

    // The port number the last accepted IdentifyReply carried, and how many outputs its search
    // had listed: a number not below that count selects no output (status 8). -1 before any.
    int identifiedPortNumber = -1;
    int outputsListedWhenIdentified = 0;

    // The ports of the modules that answered the last search more than one module answered
    // (moreThanOneModule), the first answer's first.
    juce::StringArray portsOfModulesThatAnswered;

    // The output ports the last search listed, in the system's order, and those of them it sent
    // Identify to: what a user who waits for the module is told the search sees.
    juce::StringArray outputsOfLastSearch;
    juce::StringArray outputsSearchedLast;
};

// The module link. It finds the module among the MIDI ports (every port whose name carries one of
// the module's words gets an Identify with its slot number, and the module answers on its own
// input), keeps one output and one input open to it, watches the connection with a timer, and
// carries out the steps of a programming job: the loader, the flash check, erasing and writing.
// Every status goes to the listener as a posted CCustomMessage.
//
// Two threads work on the link: the message thread (timer ticks, the job's commands, searches)
// and the MIDI thread that delivers the module's replies and queues the next chunk or erase from
// there. One lock serialises each reply and each tick. Neither thread sends: each open output has
// a sender thread of its own (MidiSender), so a slow cable never holds up either. Ports are never
// stopped under that lock.
//
// One class, its members defined by concern, each in a file of its own:
//   Communication.cpp          construction, destruction, posting and the state as a whole;
//   CommunicationSearch.cpp    the port search, the ports kept and closed, the IdentifyReply;
//   CommunicationWatch.cpp     the timer: the search watchdog and the reply watch;
//   CommunicationReplies.cpp   the module's status replies and what they mean to the step;
//   CommunicationSending.cpp   messages to the module and the block transfer;
//   CommunicationSteps.cpp     the loader, the flash check, erasing and writing, and their ends.
class communication final : public juce::Timer,
                            public MidiInputPortCallback
{
public:
    // The step being carried out.
    enum Step
    {
        idle = -1,
        loaderStep = 0,
        flashCheckStep = 1,
        eraseStep = 2,
        writeStep = 3
    };

    // The listener must outlive the link; the ports are reached only through the given layer.
    communication (ProgramJob& owner, MidiPorts& ports, juce::MessageListener& listener, LinkTiming timing = {});

    // Closes every port and frees what the steps loaded.
    ~communication() override;

    // A new search: closes the ports of the last one, opens every port whose name matches (inputs
    // opened twice, as some drivers deliver nothing to an input's first opening), sends Identify
    // on each opened output, and ticks every search period from now on.
    void scanPorts();

    // Closes every listed port except, while connected, the module's two.
    void closeOtherPorts();

    // From the next search on, looks at the ports called by this name (or, where none is, whose
    // name contains it) instead of those named like a module's: one module among several, or a
    // module behind another name, chosen by the user. Case matters; an empty text goes back to
    // the module's names. Call it on the message thread.
    void searchPortsNamed (const juce::String& chosenName);

    // The watchdog: searches again while nothing answered, starts a queued job (or searches again)
    // once the module answered, and counts reply ticks while a step waits.
    void timerCallback() override;

    // The module's replies, on the MIDI thread. Only replies from ports this link holds count.
    void handleIncomingMidiMessage (MidiInputPort& source, const juce::MidiMessage& message) override;

    // Posts one status to the listener; from any thread.
    void postStatus (int status, int value1 = 0, int value2 = 0);

    // The name of the module's output port that the last accepted answer selected (its input's
    // when the answer selected no output): the port the job writes to, by which its loader is
    // chosen and its progress recorded. Empty until a module answered.
    juce::String getDeviceName() const;

    // Why the last search could not open a module output, in words for the user (another program
    // holds the device); posted as LinkStatus::outputInUse. Empty when nothing was refused.
    juce::String getOutputRefusal() const;

    // What the user must hear about the road the job's messages take to the module's output (a
    // connection of another program holds the card, and the messages go through it); posted as
    // LinkStatus::outputThroughConnection when a job starts on such an output. Empty otherwise.
    juce::String getOutputNote() const;

    // Why the last search could not open a module input, in words for the user (another program
    // reads the device, so that the module's answers cannot reach us); posted as
    // LinkStatus::inputInUse. Empty when nothing was refused.
    juce::String getInputRefusal() const;

    // The job's steps, started on the message thread. Page, offsets and length are in 16-bit
    // words, as the commands carry them. A write that goes on where an earlier one of the same
    // image stopped starts at the first sector not yet written and says what came before it.
    // A job made for the module of one port (madeFor) sends nothing to another module's.
    void sendLoader (const void* data, int length, const juce::String& madeFor = {});
    void sendFlashCheck (int argument);
    void startWrite (const juce::String& path, int page, int fileOffset, int flashOffset, int length,
                     WrittenBefore before = {});

    // The write of an image read with readImageForWrite (none: it could not be read), so that
    // whoever keeps a record of the write knows the very bytes that are sent.
    void startWriteOf (std::optional<juce::MemoryBlock> image, int page, int fileOffset, int flashOffset, int length,
                       WrittenBefore before = {});

    // The whole image file as the write step reads it; none when it cannot be opened or read.
    static std::optional<juce::MemoryBlock> readImageForWrite (const juce::String& path);

    LinkState getState() const;

private:
    using Guard = std::lock_guard<std::mutex>;

    // Everything below runs under the lock.

    // The search and the ports.
    void takeOutModulePorts (PortsToClose& closing, bool moduleStoppedResponding);
    void takeOutListedPorts (PortsToClose& closing);
    void closeOtherPortsLocked (PortsToClose& closing);
    bool holdsInput (const MidiInputPort& port) const noexcept;
    bool isSearchUnderWay() const noexcept;
    void acceptIdentifyReply (MidiInputPort& source, int portNumber, PortsToClose& closing);
    void refuseMoreThanOneModule (const MidiInputPort& source, int portNumber, PortsToClose& closing);

    // The reply watch: the timer ticks at the reply period exactly while a request waits for its
    // final reply, and each reply is traffic that starts the count again.
    void startReplyWatch();
    bool isRequestStillLeaving() const;
    void restartTimer (int periodMs);

    // The module's status replies: each is judged by when it arrived against its request's way
    // out, and one that answers the request is taken.
    void handleStatusReply (int code, Moment arrived, PortsToClose& closing);
    void takeStatusReply (int code, PortsToClose& closing);
    void onStepReply (int code, PortsToClose& closing);
    ModuleRequest requestInFlight() const;

    // Sending.
    bool sendBlock (const juce::uint8* data, juce::int64 byteAddress, int length, bool toFlash);
    bool sendNextChunk();
    bool sendToModule (std::size_t length);

    // The steps and their ends.
    void planWrite();
    bool eraseNextSector();
    void startWritingTheImage();
    void failStep (int status);
    void failStepAtTheModule (int status, StepFailure failure);
    void closeAfterNoResponse (PortsToClose& closing, StepFailure failure);
    void freeStepData();

    ProgramJob& owner;
    MidiPorts& ports;
    juce::MessageListener& listener;

    // Posting hands the message a weak reference to the listener, which the listener creates on
    // first use without a lock. Made here, on the constructing thread, it is only read later, when
    // the message thread and the MIDI thread both post.
    const juce::WeakReference<juce::MessageListener> listenerReference;

    const LinkTiming timing;

    // Set and read on the message thread only.
    juce::String searchedPortName;

    mutable std::mutex lock;

    juce::String deviceName;
    juce::String outputRefusal;
    juce::String inputRefusal;

    // What the last search's ports said of their roads, by identifier (only those with something
    // to say), and what the job that started last was told.
    std::map<juce::String, juce::String> outputNotes;
    juce::String outputNote;
    int step = idle;

    // Only while a reply is due does a status reply mean anything: a second answer to the same
    // request, or one that comes after the step was given up, changes nothing.
    ReplyWatch replyWatch { timing.replyTicksAllowed };

    // A reply that came while the request it waits for was leaving the host: the module's answer
    // to it if nothing follows by the next tick, or a second answer to the request before if its
    // own answer follows. Only for the request of the moment.
    std::optional<int> replyWhileLeaving;

    StepFailure lastFailure;

    // The write being carried out, in bytes.
    int flashPage = 0;
    juce::int64 flashOffset = 0;
    juce::int64 requestedLength = 0;
    juce::int64 fileOffset = 0;
    juce::int64 baseAddress = 0;

    int scanAttempts = 0;
    bool connected = false;
    int inputCount = 0;
    int outputCount = 0;
    juce::StringArray outputsOfLastSearch, outputsSearchedLast;

    // The answers the current search accepted, all from one module: the input it answered on and
    // the port number it answered with. An answer from elsewhere is another module's.
    int identityReplies = 0;
    const MidiInputPort* answeringInput = nullptr;
    int identifiedPortNumber = -1;
    int outputsListedWhenIdentified = 0;
    juce::StringArray portsOfModulesThatAnswered;

    // While the lists exist they own every port, the module's included; once the other ports are
    // closed the module's two are kept here alone.
    MidiInputPort* moduleInput = nullptr;
    MidiSender* moduleOutput = nullptr;
    std::vector<std::unique_ptr<MidiInputPort>> inputList;
    std::vector<std::unique_ptr<MidiSender>> outputList;
    std::unique_ptr<MidiInputPort> keptInput;
    std::unique_ptr<MidiSender> keptOutput;

    // Every outgoing message is assembled here.
    std::array<juce::uint8, SysEx::kMessageBufferSize> messageBuffer {};

    std::vector<FlashSector> sectorTable;
    int firstSector = 0;
    int endSector = 0;
    int nextSector = 0;
    juce::int64 eraseEndAddress = 0;

    juce::MemoryBlock loaderCopy;
    juce::MemoryBlock imageFile;
    juce::int64 writeLength = 0;
    WrittenBefore writtenBefore;

    BlockTransfer block;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (communication)
};
