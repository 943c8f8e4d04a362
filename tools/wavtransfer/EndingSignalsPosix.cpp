#include "EndingSignals.h"

#include "Command.h"

#include "common/TemporaryFiles.h"

#include <csignal>
#include <unistd.h>

namespace
{
extern "C" void removeTemporariesAndExit (int signal)
{
    TemporaryFiles::removeAllNow();
    ::_exit (ExitCode::interruptedBy (signal));
}
} // namespace

void removeTemporaryFilesOnEndingSignals()
{
    for (const auto signal : { SIGINT, SIGTERM, SIGHUP })
        std::signal (signal, removeTemporariesAndExit);
}
