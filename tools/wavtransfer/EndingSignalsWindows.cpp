#include "EndingSignals.h"

#include "Command.h"

#include "common/TemporaryFiles.h"

#include <csignal>
#include <cstdlib>

namespace
{
extern "C" void removeTemporariesAndExit (int signal)
{
    TemporaryFiles::removeAllNow();
    std::_Exit (ExitCode::interruptedBy (signal));
}
} // namespace

void removeTemporaryFilesOnEndingSignals()
{
    for (const auto signal : { SIGINT, SIGTERM })
        std::signal (signal, removeTemporariesAndExit);
}
