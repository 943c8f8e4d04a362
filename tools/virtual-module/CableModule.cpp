#include "CableModule.h"

CableModule::CableModule (VirtualModule& module, ModuleCable& cableToUse, HostMessageObserver observerToUse,
                          LineObserver droppedToUse)
    : observer (std::move (observerToUse)),
      dropped (std::move (droppedToUse)),
      cable (cableToUse),
      receiver ([this] (const juce::uint8* message, std::size_t size)
                {
                    const juce::MidiMessage whole (message, (int) size);

                    if (observer)
                        observer (whole);

                    toModule->sendMessageNow (whole);
                },
                [this] (CableReceiver::DropReason reason, std::size_t received)
                {
                    if (dropped)
                        dropped ("Dropped a malformed message of " + juce::String ((juce::int64) received)
                                 + " bytes: " + CableReceiver::describe (reason));
                })
{
    // The module's own side, as the published module opens it: its first output port takes the
    // host's messages, its first input port delivers its answers.
    auto& modulePorts = module.getPorts();
    toModule = modulePorts.openOutput (VirtualMidiPorts::outputIdentifier (0));
    fromModule = modulePorts.openInput (VirtualMidiPorts::inputIdentifier (0), *this);

    if (toModule == nullptr || fromModule == nullptr)
        return;

    fromModule->start();
    reader = std::thread ([this] { readCable(); });
}

CableModule::~CableModule()
{
    ending = true;
    cable.shutDown();

    if (reader.joinable())
        reader.join();

    if (fromModule != nullptr)
        fromModule->stop();

    fromModule.reset();
    toModule.reset();
}

void CableModule::readCable()
{
    // A whole chunk at once where the cable has it: a device's buffer drops what is not taken.
    juce::uint8 bytes[8192];

    while (! ending)
    {
        const auto got = cable.read (bytes, (int) sizeof (bytes), quietCableMs);

        if (got < 0)
        {
            gone = ! ending;
            break;
        }

        if (got == 0)
            receiver.cableWentQuiet();
        else
            receiver.receive (bytes, (std::size_t) got);
    }
}

void CableModule::handleIncomingMidiMessage (MidiInputPort&, const juce::MidiMessage& message)
{
    cable.write (message.getRawData(), (std::size_t) message.getRawDataSize());
}
