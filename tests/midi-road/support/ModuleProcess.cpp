#include "ModuleProcess.h"

#include <csignal>

namespace
{
juce::StringArray onThisKernel (juce::StringArray options)
{
    if (! runsOnTheRealKernel() || ! options.contains ("--card"))
        return options;

    options.removeString ("--card");

    if (const auto rate = options.indexOf ("--link-rate"); rate >= 0)
        options.removeRange (rate, 2);

    options.addArray ({ "--device", gadgetDevice() });
    return options;
}
} // namespace

ModuleProcess::ModuleProcess (const juce::File& flashDump, const juce::StringArray& options)
{
    juce::StringArray command { TORVESK_WAVTRANSFER_PATH, "module", "--flash-dump", flashDump.getFullPathName() };
    command.addArray (onThisKernel (options));
    child = std::make_unique<ChildProgram> (command);
    ready = child->waitForOutput ("waiting for the host", 20000);
}

int ModuleProcess::stop()
{
    child->sendSignal (SIGTERM);
    return child->waitForExit (20000);
}

void ModuleProcess::kill()
{
    child->sendSignal (SIGKILL);
    child->waitForExit (20000);
}

bool runsOnTheSequencerStandIn()
{
    return juce::SystemStats::getEnvironmentVariable ("TORVESK_SEQUENCER_SOCKET", {}).isNotEmpty()
        && juce::SystemStats::getEnvironmentVariable ("LD_PRELOAD", {}).isNotEmpty();
}

juce::String gadgetDevice()
{
    return juce::SystemStats::getEnvironmentVariable ("TORVESK_GADGET_DEVICE", {});
}

bool runsOnTheRealKernel()
{
    return ! runsOnTheSequencerStandIn() && gadgetDevice().isNotEmpty();
}
