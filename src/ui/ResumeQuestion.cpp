#include "ResumeQuestion.h"

#include "common/UserQuestion.h"
#include "image/WorkingFolder.h"
#include "link/job/QueueProgramJob.h"

WrittenBefore askWhetherToGoOn (const juce::String& workingFolderPath, const juce::String& deviceName)
{
    const auto record = progressRecordFileIn (workingFolderPath);

    if (! record.exists() && ! record.isSymbolicLink())
        return {};

    const auto check = checkProgressRecord (record, describeProgramJob (deviceName, WorkingFolder::imageFileIn (workingFolderPath)));

    // A record of another image or module, or one that cannot be read, is no question: the job
    // starts from the beginning, as it does without a record, and replaces it.
    if (! check.canGoOn())
        return {};

    // The record knows this computer only: another one, or a job whose record was lost, may have
    // programmed the module since, and only the user can know that.
    const auto percent = juce::String (check.percent) + " %";
    const auto when = check.stoppedAt.formatted ("%Y-%m-%d") + TRANS (" at ") + check.stoppedAt.formatted ("%H:%M");
    const UserQuestion question { UserMessageIcon::info, {},
                                  TRANS ("The last transfer of these files to the module stopped at ") + percent + TRANS (" on ") + when
                                      + TRANS (". Continue from there, or start over?") + "\n\n"
                                      + TRANS ("If the module was programmed since then, by this computer or another, "
                                               "starting over is the safe choice."),
                                  TRANS ("Continue from ") + percent, TRANS ("Start over") };

    return askUser (question) ? check.confirmed : WrittenBefore {};
}

bool askWhetherToSendDespite (const juce::String& problem)
{
    const UserQuestion question { UserMessageIcon::warning, {},
                                  problem + ".\n\n"
                                      + TRANS ("A later \"Continue\" could trust that record over what this transfer writes, "
                                               "and leave parts of the module wrong. Send to the module all the same?"),
                                  TRANS ("Send anyway"), TRANS ("Cancel") };
    return askUser (question);
}
