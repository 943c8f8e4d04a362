#pragma once

#include "link/LinkStatus.h"

#include <juce_core/juce_core.h>

#include <ostream>
#include <vector>

// Every way the module can fail a programming job, each made once by the fault grammar, with what
// each layer shows for it: the status the link posts, the box the window and the command line
// show, the command line's exit code, and its words for what the module did. The link's, the
// window's and the command line's failure tests all run this one table, so they cannot drift
// apart. Each fault needs an image of at least 2 sectors and 7 chunks.
struct FailingModuleCase
{
    const char* name;
    juce::StringArray faults;
    int status;
    const char* box;
    int exitCode;
    const char* theModule;   // the command line: "(status N): the module " and these words
};

inline void PrintTo (const FailingModuleCase& fault, std::ostream* out)
{
    *out << fault.name;
}

inline const std::vector<FailingModuleCase>& failingModuleCases()
{
    using namespace LinkStatus;
    static constexpr const char* noAnswer = "Device no response,Please restart!";
    static constexpr const char* refused = "Something wrong in program...!";

    static const std::vector<FailingModuleCase> faults {
        { "FlashCheckRefused", { "flashcheck:code=5" }, flashCheckFailed, "Flash ID is not compatible!", 1,
          "refused the flash check with code 5" },
        { "LoaderRefused", { "loader:code=4" }, nothingToErase, refused, 1, "refused chunk 1 of 1 of the loader with code 4" },
        { "EraseRefused", { "erase:2:code=1" }, nothingToErase, refused, 1, "refused the erase of sector 1282 (2 of " },
        { "ChunkRefused", { "chunk:3:code=1" }, nothingToErase, refused, 1, "refused chunk 3 of " },
        { "Code3InLoader", { "loader:code=3" }, noResponse, noAnswer, 1, "gave up (code 3) on chunk 1 of 1 of the loader" },
        { "Code3InErase", { "erase:1:code=3" }, noResponse, noAnswer, 1, "gave up (code 3) on the erase of sector 1281 (1 of " },
        { "Code3InWrite", { "chunk:3:code=3" }, noResponse, noAnswer, 1, "gave up (code 3) on chunk 3 of " },
        { "SilenceInLoader", { "loader:silent" }, noResponse, noAnswer, 1, "did not answer chunk 1 of 1 of the loader" },
        { "SilenceInFlashCheck", { "flashcheck:silent" }, noResponse, noAnswer, 1, "did not answer the flash check" },
        { "SilenceInErase", { "erase:1:silent" }, noResponse, noAnswer, 1, "did not answer the erase of sector 1281 (1 of " },
        { "SilenceInWrite", { "chunk:7:silent" }, noResponse, noAnswer, 1, "did not answer chunk 7 of " },
        // Busy is traffic, and the watch goes on after it.
        { "BusyThenSilenceInWrite", { "chunk:5:busy-silent" }, noResponse, noAnswer, 1, "did not answer chunk 5 of " },
        // The answer comes after all, later than the product's reply watch waits (5 ticks of
        // 500 ms), while the next search waits behind it.
        { "AnswerAfterTheTimeout", { "chunk:7:late=4000" }, noResponse, noAnswer, 1, "did not answer chunk 7 of " },
        { "Code3AfterTheTimeout", { "chunk:7:late=4000", "chunk:7:code=3" }, noResponse, noAnswer, 1, "did not answer chunk 7 of " },
    };

    return faults;
}
