#pragma once

#include "ProgressKeeper.h"
#include "link/Communication.h"

#include <memory>

// One queued programming command, copied by value into and out of the queue. Offsets and lengths
// are in 16-bit words, as the module counts them.
struct ProgramCommand
{
    enum Kind
    {
        none = 0,
        flashCheck = 2,
        writeFile = 4,
        loader = 8
    };

    int kind = none;

    // writeFile: the image file.
    juce::String path;

    // loader: the loader image, not owned (the program's resources), and its length in bytes.
    const void* data = nullptr;
    int dataLength = 0;

    // loader: the name of the module's port the job was made for, by which its loader was chosen
    // and its progress is recorded; empty for a job made for whichever module answers.
    juce::String moduleName;

    // flashCheck: the 14-bit argument.
    int argument = 0;

    // writeFile: flash page, where the data begins in the file, where it goes in the flash (a
    // sector start), and the most words to write (0: everything after the file offset).
    int page = 0;
    int fileOffset = 0;
    int flashOffset = 0;
    int length = 0;

    // writeFile: what an earlier job wrote of the image before this write goes on from there;
    // the offsets and the length above are the whole image's all the same.
    WrittenBefore writtenBefore;

    static ProgramCommand sendLoader (const void* loaderImage, int loaderLength, const juce::String& moduleName = {});
    static ProgramCommand checkFlash (int flashCheckArgument);
    static ProgramCommand write (const juce::String& imagePath, int flashPage, int fileOffsetWords,
                                 int flashOffsetWords, int lengthWords, WrittenBefore before = {});
};

// The queue of a programming job and the link that carries it out. The watchdog starts the first
// command once the module is connected and idle; each following one is started by whoever
// listens for the link's statuses, on status 0. All on the message thread.
class ProgramJob final
{
public:
    // The listener receives every status of the link and must outlive the job.
    ProgramJob (juce::MessageListener& listener, MidiPorts& ports, LinkTiming timing = {});

    void addCommand (const ProgramCommand& command);

    // Starts the next command and moves on; true when no command was left to start.
    bool runNextCommand();

    // Empties the queue.
    void clearCommands();

    int getNumCommands() const noexcept { return commands.size(); }

    // The command started last; its kind is none once the queue was run through or cleared.
    const ProgramCommand& getCurrentCommand() const noexcept { return current; }

    communication& getLink() noexcept { return link; }
    const communication& getLink() const noexcept { return link; }

    // Keeps the progress record of the queued write from the link's statuses, until the queue is
    // emptied.
    void keepProgress (std::unique_ptr<ProgressKeeper> keeper);

    // The keeper of the queued write's record; nullptr when none is kept.
    const ProgressKeeper* getProgressKeeper() const noexcept { return progressKeeper.get(); }

private:
    void startWrite();

    // Every status of the link passes the keeper on its way to the listener, on the message thread.
    class StatusRelay final : public juce::MessageListener
    {
    public:
        StatusRelay (ProgramJob& ownerToUse, juce::MessageListener& listenerToUse) : owner (ownerToUse), listener (listenerToUse) {}
        void handleMessage (const juce::Message& message) override;

    private:
        ProgramJob& owner;
        juce::MessageListener& listener;
    };

    juce::Array<ProgramCommand> commands;
    int nextIndex = 0;
    ProgramCommand current;
    std::unique_ptr<ProgressKeeper> progressKeeper;
    StatusRelay relay;

    // Last, so that it goes first: its ports' callbacks and its timer end before the queue does.
    communication link;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ProgramJob)
};
