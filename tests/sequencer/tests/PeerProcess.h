#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace torvesk::test
{

// seq-test-peer running as a separate process, with its standard input and output piped to
// the test. It inherits the environment, so it joins whichever broker the test points at.
class PeerProcess
{
public:
    explicit PeerProcess (const std::vector<std::string>& arguments);
    ~PeerProcess();

    PeerProcess (const PeerProcess&) = delete;
    PeerProcess& operator= (const PeerProcess&) = delete;

    // The next line the peer printed, without its newline; nothing once the timeout passed.
    std::optional<std::string> readLine (std::chrono::milliseconds timeout);

    // Closing its input tells the peer to finish.
    void closeInput();
    void signal (int number);

    // The exit status, or nothing when it has not ended in time.
    std::optional<int> waitForExit (std::chrono::milliseconds timeout);

    pid_t pid() const noexcept  { return child; }

private:
    pid_t child = -1;
    int toPeer = -1, fromPeer = -1;
    std::string unread;
    bool reaped = false;
};

} // namespace torvesk::test
