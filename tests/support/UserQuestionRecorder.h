#pragma once

#include "common/UserQuestion.h"

#include <vector>

// Records every question while it lives and gives the answer it is told to (the second one
// unless told otherwise), instead of showing a box.
class UserQuestionRecorder final
{
public:
    UserQuestionRecorder()
        : scope ([this] (const UserQuestion& question)
                 {
                     asked.push_back (question);
                     return answerFirst;
                 })
    {
    }

    std::vector<UserQuestion> asked;
    bool answerFirst = false;

private:
    ScopedUserQuestionHandler scope;
};
