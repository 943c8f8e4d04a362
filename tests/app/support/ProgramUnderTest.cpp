#include "ProgramUnderTest.h"

#include <csignal>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

ProgramUnderTest::ProgramUnderTest (const juce::File& home, const juce::File& runtimeFolder, const juce::String& displayName)
{
    const auto homeSetting = "HOME=" + home.getFullPathName();
    const auto runtimeSetting = "XDG_RUNTIME_DIR=" + runtimeFolder.getFullPathName();
    const auto display = "DISPLAY=" + (displayName.isNotEmpty() ? displayName : juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}));
    const auto xAuthority = "XAUTHORITY=" + juce::SystemStats::getEnvironmentVariable ("XAUTHORITY", {});

    // A test on the sequencer stand-in hands it on, so that the program meets the test's MIDI
    // ports; elsewhere both are empty.
    const auto preload = "LD_PRELOAD=" + juce::SystemStats::getEnvironmentVariable ("LD_PRELOAD", {});
    const auto sequencer = "TORVESK_SEQUENCER_SOCKET=" + juce::SystemStats::getEnvironmentVariable ("TORVESK_SEQUENCER_SOCKET", {});

    // The fonts the runner draws its expected texts with (tests/CMakeLists.txt).
    const auto fonts = "JUCE_FONT_PATH=" + juce::SystemStats::getEnvironmentVariable ("JUCE_FONT_PATH", {});

    // Under the sanitizers (scripts/test-asan.sh) the program runs with the runner's settings.
    const auto asan = "ASAN_OPTIONS=" + juce::SystemStats::getEnvironmentVariable ("ASAN_OPTIONS", {});
    const auto ubsan = "UBSAN_OPTIONS=" + juce::SystemStats::getEnvironmentVariable ("UBSAN_OPTIONS", {});
    const auto lsan = "LSAN_OPTIONS=" + juce::SystemStats::getEnvironmentVariable ("LSAN_OPTIONS", {});

    const auto runner = ::getpid();
    childPid = ::fork();

    if (childPid == 0)
    {
        // A runner that ends without its destructors (a crash) must not leave the program
        // running, holding its instance lock for the tests that follow.
        ::prctl (PR_SET_PDEATHSIG, SIGKILL);

        if (::getppid() != runner)
            ::_exit (127);

        const char* path = TORVESK_APP_PATH;
        const char* argv[] = { path, nullptr };
        const char* envp[] = { homeSetting.toRawUTF8(), runtimeSetting.toRawUTF8(), display.toRawUTF8(), xAuthority.toRawUTF8(),
                               preload.toRawUTF8(), sequencer.toRawUTF8(), fonts.toRawUTF8(), asan.toRawUTF8(), ubsan.toRawUTF8(), lsan.toRawUTF8(),
                               "PATH=/usr/bin:/bin", nullptr };
        ::execve (path, const_cast<char**> (argv), const_cast<char**> (envp));
        ::_exit (127);
    }
}

ProgramUnderTest::~ProgramUnderTest()
{
    if (childPid > 0 && ! exited)
    {
        ::kill (childPid, SIGKILL);
        ::waitpid (childPid, nullptr, 0);
    }
}

int ProgramUnderTest::waitForExit (int timeoutMs)
{
    for (int waited = 0; ! exited && waited <= timeoutMs; waited += 10)
    {
        int status = 0;

        if (::waitpid (childPid, &status, WNOHANG) == childPid)
        {
            exited = true;
            exitCode = WIFEXITED (status) ? WEXITSTATUS (status) : -1;
            break;
        }

        juce::Thread::sleep (10);
    }

    return exited ? exitCode : -1;
}

void ProgramUnderTest::sendSignal (int signalNumber)
{
    ::kill (childPid, signalNumber);
}
