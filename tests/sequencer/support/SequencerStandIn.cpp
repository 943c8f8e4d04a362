#include "SequencerStandIn.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace torvesk::test
{

namespace
{
    using namespace std::chrono_literals;

    constexpr auto startTimeout = 10s;
    constexpr auto stopTimeout = 5s;
    constexpr const char* libraryFileName = "libseqstandin.so";

    std::optional<std::string> readVariable (const char* name)
    {
        if (const char* value = std::getenv (name))
            return std::string (value);

        return std::nullopt;
    }

    void restoreVariable (const char* name, const std::optional<std::string>& value)
    {
        if (value)
            ::setenv (name, value->c_str(), 1);
        else
            ::unsetenv (name);
    }

    bool hasExited (pid_t pid)
    {
        int status = 0;
        return ::waitpid (pid, &status, WNOHANG) == pid;
    }

    bool waitForExit (pid_t pid, std::chrono::steady_clock::duration timeout)
    {
        const auto deadline = std::chrono::steady_clock::now() + timeout;

        while (std::chrono::steady_clock::now() < deadline)
        {
            if (hasExited (pid))
                return true;

            std::this_thread::sleep_for (5ms);
        }

        return false;
    }
}

#ifndef TORVESK_SEQ_BROKER_PATH
 #define TORVESK_SEQ_BROKER_PATH ""
 #define TORVESK_SEQ_LIBRARY_PATH ""
#endif

SequencerStandIn::SequencerStandIn()
    : SequencerStandIn (TORVESK_SEQ_BROKER_PATH, TORVESK_SEQ_LIBRARY_PATH)
{
}

SequencerStandIn::SequencerStandIn (std::string brokerPath, std::string libraryPath)
{
    if (::access (brokerPath.c_str(), X_OK) != 0 || ::access (libraryPath.c_str(), R_OK) != 0)
        throw std::runtime_error ("sequencer stand-in not built: '" + brokerPath + "', '" + libraryPath + "'");

    char folderTemplate[] = "/tmp/torvesk-seq-XXXXXX";

    if (::mkdtemp (folderTemplate) == nullptr)
        throw std::runtime_error (std::string ("mkdtemp: ") + std::strerror (errno));

    folder = folderTemplate;
    socket = folder + "/sequencer.sock";

    try
    {
        startBroker (brokerPath);
        waitUntilListening();
    }
    catch (...)
    {
        stopBroker();
        ::rmdir (folder.c_str());
        throw;
    }

    pointEnvironmentAtBroker (libraryPath);
}

SequencerStandIn::~SequencerStandIn()
{
    restoreEnvironment();
    stopBroker();
    ::unlink (socket.c_str());
    ::rmdir (folder.c_str());
}

void SequencerStandIn::startBroker (const std::string& brokerPath)
{
    // --exit-with-parent: a test runner that crashes must not leave brokers behind.
    const char* arguments[] = { brokerPath.c_str(), "--socket", socket.c_str(), "--exit-with-parent", nullptr };

    if (const int error = ::posix_spawn (&broker, brokerPath.c_str(), nullptr, nullptr,
                                         const_cast<char**> (arguments), environ); error != 0)
    {
        broker = -1;
        throw std::runtime_error ("cannot start " + brokerPath + ": " + std::strerror (error));
    }
}

void SequencerStandIn::waitUntilListening()
{
    // The broker renames its socket into place only once it listens.
    const auto deadline = std::chrono::steady_clock::now() + startTimeout;
    struct stat info {};

    while (::stat (socket.c_str(), &info) != 0)
    {
        if (hasExited (broker))
        {
            broker = -1;
            throw std::runtime_error ("the sequencer broker exited at start");
        }

        if (std::chrono::steady_clock::now() > deadline)
            throw std::runtime_error ("the sequencer broker did not start listening on " + socket);

        std::this_thread::sleep_for (2ms);
    }
}

void SequencerStandIn::stopBroker()
{
    if (broker <= 0)
        return;

    ::kill (broker, SIGTERM);

    if (! waitForExit (broker, stopTimeout))
    {
        ::kill (broker, SIGKILL);
        ::waitpid (broker, nullptr, 0);
    }

    broker = -1;
}

void SequencerStandIn::pointEnvironmentAtBroker (const std::string& libraryPath)
{
    previousPreload = readVariable ("LD_PRELOAD");
    previousSocket = readVariable (socketVariable);
    previousAsanOptions = readVariable ("ASAN_OPTIONS");

    const auto preload = previousPreload && ! previousPreload->empty() ? libraryPath + ":" + *previousPreload
                                                                       : libraryPath;
    ::setenv ("LD_PRELOAD", preload.c_str(), 1);
    ::setenv (socketVariable, socket.c_str(), 1);

    // In a sanitizer build, children would refuse a library preloaded ahead of the sanitizer's.
    const auto asan = previousAsanOptions.value_or ("");

    if (asan.find ("verify_asan_link_order") == std::string::npos)
        ::setenv ("ASAN_OPTIONS", (asan.empty() ? "" : asan + ":").append ("verify_asan_link_order=0").c_str(), 1);
}

void SequencerStandIn::restoreEnvironment()
{
    restoreVariable ("LD_PRELOAD", previousPreload);
    restoreVariable (socketVariable, previousSocket);
    restoreVariable ("ASAN_OPTIONS", previousAsanOptions);
}

bool SequencerStandIn::isPreloadedIntoThisProcess()
{
    auto* open = ::dlsym (RTLD_DEFAULT, "snd_seq_open");
    Dl_info where {};

    if (open == nullptr || ::dladdr (open, &where) == 0 || where.dli_fname == nullptr)
        return false;

    const std::string file = where.dli_fname;
    const auto slash = file.rfind ('/');
    return file.substr (slash == std::string::npos ? 0 : slash + 1) == libraryFileName;
}

} // namespace torvesk::test
