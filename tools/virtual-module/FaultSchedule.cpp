#include "FaultSchedule.h"

#include "ModuleWire.h"

FaultSchedule::FaultSchedule (std::vector<ModuleFault> faults)
{
    for (auto& fault : faults)
        pending.push_back ({ fault });
}

std::vector<ModuleFault> FaultSchedule::strike (std::optional<juce::uint8> command)
{
    std::vector<ModuleFault> struck;

    if (! command)
        return struck;

    int number = 1;
    const auto when = place (*command, number);

    if (! when)
        return struck;

    for (auto& candidate : pending)
    {
        if (candidate.struck || candidate.fault.when != *when)
            continue;

        const auto counted = *when == ModuleFault::When::erase || *when == ModuleFault::When::chunk;

        if (counted && candidate.fault.number != number)
            continue;

        candidate.struck = true;
        struck.push_back (candidate.fault);
    }

    return struck;
}

std::optional<ModuleFault::When> FaultSchedule::place (juce::uint8 command, int& number)
{
    using When = ModuleFault::When;
    namespace Command = ModuleWire::Command;

    switch (command)
    {
        case Command::identify:
            return When::identify;

        case Command::flashCheck:
            return When::flashCheck;

        case Command::beginLoader:
            receiving = Receiving::loader;
            loaderChunks = 0;
            erases = 0;
            return std::nullopt;

        case Command::beginFlashWrite:
            receiving = Receiving::image;
            imageChunks = 0;
            return std::nullopt;

        case Command::eraseSector:
            number = ++erases;
            return When::erase;

        case Command::dataChunk:
            if (receiving == Receiving::image)
            {
                number = ++imageChunks;
                return When::chunk;
            }

            if (receiving == Receiving::loader && ++loaderChunks == 1)
                return When::loader;

            return std::nullopt;

        default:
            return std::nullopt;
    }
}
