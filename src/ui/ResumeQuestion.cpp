#include "ResumeQuestion.h"

#include "common/UserQuestion.h"
#include "image/WorkingFolder.h"
#include "link/job/QueueProgramJob.h"

WrittenBefore askWhetherToGoOn (const juce::String& workingFolderPath, const juce::String& deviceName)
{
    const auto record = progressRecordFileIn (workingFolderPath);

    if (! record.exists())
        return {};

    const auto check = checkProgressRecord (record, describeProgramJob (deviceName, WorkingFolder::imageFileIn (workingFolderPath)));

    // A record of another image or module, or one that cannot be read, is no question: the job
    // starts from the beginning, as it does without a record, and replaces it.
    if (! check.canGoOn())
        return {};

    const auto percent = juce::String (check.percent) + " %";
    const UserQuestion question { UserMessageIcon::info, {},
                                  TRANS ("The last transfer of these files to the module stopped at ") + percent
                                      + TRANS (". Continue from there, or start over?"),
                                  TRANS ("Continue from ") + percent, TRANS ("Start over") };

    return askUser (question) ? check.confirmed : WrittenBefore {};
}
