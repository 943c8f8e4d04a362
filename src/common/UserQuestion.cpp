#include "UserQuestion.h"

bool askUser (const UserQuestion& question)
{
    const auto handler = InstalledHandler<UserQuestionHandler>::get();
    return handler ? handler (question) : false;
}

UserQuestionHandler setUserQuestionHandler (UserQuestionHandler handler)
{
    return InstalledHandler<UserQuestionHandler>::set (std::move (handler));
}
