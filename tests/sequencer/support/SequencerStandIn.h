#pragma once

#include <optional>
#include <string>
#include <sys/types.h>

namespace torvesk::test
{

// Starts a private sequencer broker for as long as it lives, and points this process's
// environment at it: every child process started meanwhile (juce::ChildProcess included)
// preloads the stand-in library and joins this broker. In this process itself, each
// snd_seq_open made meanwhile joins it too, provided the library is preloaded here
// (isPreloadedIntoThisProcess).
//
// It changes the environment, so create it before starting threads that read it. Throws
// std::runtime_error when the broker does not come up.
class SequencerStandIn
{
public:
    SequencerStandIn();     // the broker and library this build made
    SequencerStandIn (std::string brokerPath, std::string libraryPath);
    ~SequencerStandIn();

    SequencerStandIn (const SequencerStandIn&) = delete;
    SequencerStandIn& operator= (const SequencerStandIn&) = delete;

    const std::string& socketPath() const noexcept  { return socket; }
    pid_t brokerPid() const noexcept                { return broker; }

    // True when snd_seq_* in this process resolve to the stand-in library.
    static bool isPreloadedIntoThisProcess();

    static constexpr const char* socketVariable = "TORVESK_SEQUENCER_SOCKET";

private:
    void startBroker (const std::string& brokerPath);
    void waitUntilListening();
    void stopBroker();
    void pointEnvironmentAtBroker (const std::string& libraryPath);
    void restoreEnvironment();

    std::string folder, socket;
    pid_t broker = -1;
    std::optional<std::string> previousPreload, previousSocket, previousAsanOptions;
};

} // namespace torvesk::test
