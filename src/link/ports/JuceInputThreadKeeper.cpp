#include "JuceInputThreadKeeper.h"

#include "JuceInputThread.h"

#include <utility>

JuceInputThreadKeeper& JuceInputThreadKeeper::instance()
{
    static JuceInputThreadKeeper keeper;
    return keeper;
}

void JuceInputThreadKeeper::portLayerCreated()
{
    const std::lock_guard<std::mutex> guard (lock);
    ++portLayers;
}

void JuceInputThreadKeeper::portLayerDestroyed()
{
    std::shared_ptr<void> owner;
    juce::MidiInput* input = nullptr;

    {
        const std::lock_guard<std::mutex> guard (lock);

        if (--portLayers > 0 || keptInput == nullptr)
            return;

        owner = std::move (keptOwner);
        input = std::exchange (keptInput, nullptr);
        --startedInputs;
    }

    release (std::move (owner), input);
}

void JuceInputThreadKeeper::inputStarting()
{
    if constexpr (! juceLosesStartsWhileItsThreadEnds)
        return;

    {
        const std::lock_guard<std::mutex> guard (lock);

        if (startedInputs > 0)
            return;
    }

    // JUCE's thread ends within one 100 ms poll of being told to; a machine under load may take
    // longer. Past the limit the start goes ahead: it cannot make things worse.
    waitUntilJuceInputThreadHasEnded (2000);
}

void JuceInputThreadKeeper::inputStarted()
{
    std::shared_ptr<void> owner;
    juce::MidiInput* input = nullptr;

    {
        const std::lock_guard<std::mutex> guard (lock);
        ++startedInputs;

        if (keptInput == nullptr || startedInputs < 2)
            return;

        owner = std::move (keptOwner);
        input = std::exchange (keptInput, nullptr);
        --startedInputs;
    }

    release (std::move (owner), input);
}

bool JuceInputThreadKeeper::mayStopInput()
{
    const std::lock_guard<std::mutex> guard (lock);

    if (startedInputs > 1 || portLayers == 0)
    {
        --startedInputs;
        return true;
    }

    return false;
}

void JuceInputThreadKeeper::closeStartedInput (std::shared_ptr<void> owner, juce::MidiInput& input)
{
    {
        const std::lock_guard<std::mutex> guard (lock);

        if (startedInputs == 1 && portLayers > 0 && keptInput == nullptr)
        {
            keptOwner = std::move (owner);
            keptInput = &input;
            return;
        }

        --startedInputs;
    }

    release (std::move (owner), &input);
}

void JuceInputThreadKeeper::release (std::shared_ptr<void> owner, juce::MidiInput* input)
{
    if (input != nullptr)
        input->stop();

    // The owner holds the input and its callback; dropping it deletes both.
    owner.reset();
}
