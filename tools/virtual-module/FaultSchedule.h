#pragma once

#include "VirtualModuleSettings.h"

#include <optional>
#include <vector>

// Follows the messages the module receives, in order, and tells which of its faults strike each
// one. It counts the erases since the last BeginLoader and the chunks since the last
// BeginFlashWrite, as the faults name them; each fault strikes once, at the first message it
// names.
class FaultSchedule final
{
public:
    explicit FaultSchedule (std::vector<ModuleFault> faults);

    // The faults that strike a message with this command byte (none for another device's message).
    std::vector<ModuleFault> strike (std::optional<juce::uint8> command);

private:
    struct Pending
    {
        ModuleFault fault;
        bool struck = false;
    };

    std::vector<Pending> pending;

    enum class Receiving
    {
        nothing,
        loader,
        image
    };

    Receiving receiving = Receiving::nothing;
    int loaderChunks = 0;
    int imageChunks = 0;
    int erases = 0;

    std::optional<ModuleFault::When> place (juce::uint8 command, int& number);
};
