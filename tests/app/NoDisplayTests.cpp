#include "support/ChildProgram.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

// The program started with DISPLAY naming a display that is not there (a closed session, a
// mistyped variable): it says so in one line and ends with exit code 1 instead of crashing, so
// that ./run.sh can show the headless demo instead.
TEST (ProgramWithoutDisplay, SaysSoInOneLineAndExitsWithOne)
{
    // A runtime folder of its own: a copy of the program that runs elsewhere is not handed over to.
    TemporaryFolder runtime;
    ::chmod (runtime.get().getFullPathName().toRawUTF8(), 0700);
    ChildProgram program ({ TORVESK_APP_PATH }, { "DISPLAY=:97", "HOME=" + juce::File::getSpecialLocation (juce::File::tempDirectory).getFullPathName(),
                                                  "XDG_RUNTIME_DIR=" + runtime.get().getFullPathName() });

    EXPECT_EQ (program.waitForExit (20000), 1) << program.getOutput();
    EXPECT_TRUE (program.getOutput().contains ("Torvesk Wav Transfer: cannot open the display (DISPLAY=:97); the window cannot be shown."))
        << program.getOutput();
}
