#include "StandardOutput.h"

#include <cstdio>
#include <iostream>

#if JUCE_WINDOWS
 #include <io.h>
#else
 #include <poll.h>
 #include <unistd.h>
#endif

namespace
{
// Whether standard output is a pipe or a socket whose reader has gone.
bool readerWentAway()
{
   #if JUCE_WINDOWS
    return false;
   #else
    pollfd output { STDOUT_FILENO, POLLOUT, 0 };
    return ::poll (&output, 1, 0) == 1 && (output.revents & (POLLERR | POLLHUP)) != 0;
   #endif
}

// Closes a copy of the descriptor: a file system that writes late (NFS) reports a failed write
// only at a close, and the descriptor itself stays open for whatever the exit still prints.
int closeACopyOfStandardOutput()
{
   #if JUCE_WINDOWS
    const auto copy = ::_dup (_fileno (stdout));
    return copy < 0 ? 0 : ::_close (copy);
   #else
    const auto copy = ::dup (STDOUT_FILENO);
    return copy < 0 ? 0 : ::close (copy);
   #endif
}
} // namespace

juce::String findStandardOutputFailure()
{
    // A failed write drops its bytes and only marks the stream, so the cause is gone by now: what
    // is known is that something printed never arrived.
    std::cout.flush();
    const auto flushed = std::fflush (stdout) == 0 && std::ferror (stdout) == 0 && ! std::cout.bad();

    if ((flushed && closeACopyOfStandardOutput() == 0) || readerWentAway())
        return {};

    return "the output could not all be written to standard output";
}
