#include "ProgramJob.h"

#include "link/CustomMessage.h"

ProgramCommand ProgramCommand::sendLoader (const void* loaderImage, int loaderLength, const juce::String& moduleName)
{
    ProgramCommand command;
    command.kind = loader;
    command.data = loaderImage;
    command.dataLength = loaderLength;
    command.moduleName = moduleName;
    return command;
}

ProgramCommand ProgramCommand::checkFlash (int flashCheckArgument)
{
    ProgramCommand command;
    command.kind = flashCheck;
    command.argument = flashCheckArgument;
    return command;
}

ProgramCommand ProgramCommand::write (const juce::String& imagePath, int flashPage, int fileOffsetWords,
                                      int flashOffsetWords, int lengthWords, WrittenBefore before)
{
    ProgramCommand command;
    command.kind = writeFile;
    command.path = imagePath;
    command.page = flashPage;
    command.fileOffset = fileOffsetWords;
    command.flashOffset = flashOffsetWords;
    command.length = lengthWords;
    command.writtenBefore = before;
    return command;
}

ProgramJob::ProgramJob (juce::MessageListener& listener, MidiPorts& ports, LinkTiming timing)
    : relay (*this, listener), link (*this, ports, relay, timing)
{
}

void ProgramJob::keepProgress (std::unique_ptr<ProgressKeeper> keeper)
{
    progressKeeper = std::move (keeper);
}

void ProgramJob::StatusRelay::handleMessage (const juce::Message& message)
{
    if (const auto* status = dynamic_cast<const CCustomMessage*> (&message); status != nullptr && owner.progressKeeper != nullptr)
        owner.progressKeeper->onStatus (status->status, status->value1, status->value2);

    listener.handleMessage (message);
}

void ProgramJob::addCommand (const ProgramCommand& command)
{
    commands.add (command);
}

bool ProgramJob::runNextCommand()
{
    if (nextIndex >= commands.size())
    {
        current = {};
        return true;
    }

    current = commands.getReference (nextIndex);

    switch (current.kind)
    {
        case ProgramCommand::loader:
            link.sendLoader (current.data, current.dataLength, current.moduleName);
            break;

        case ProgramCommand::flashCheck:
            link.sendFlashCheck (current.argument);
            break;

        case ProgramCommand::writeFile:
            startWrite();
            break;

        default:
            break;
    }

    // A kind this job does not know starts nothing, and the queue moves past it all the same.
    ++nextIndex;
    return false;
}

void ProgramJob::startWrite()
{
    // The record names the bytes that are sent: read once, hashed, and those very bytes written.
    auto image = communication::readImageForWrite (current.path);
    auto goOnAfter = current.writtenBefore;

    if (progressKeeper != nullptr)
        goOnAfter = progressKeeper->onImageRead (image.has_value() ? sha256Of (*image) : juce::String(), goOnAfter);

    // The command gives the whole image's place; a write that goes on skips what was confirmed.
    const auto skippedWords = (int) (goOnAfter.bytes / 2);
    link.startWriteOf (std::move (image), current.page, current.fileOffset + skippedWords, current.flashOffset + skippedWords,
                       current.length > 0 ? current.length - skippedWords : 0, goOnAfter);
}

void ProgramJob::clearCommands()
{
    commands.clear();
    nextIndex = 0;
    current = {};
    progressKeeper.reset();
}
