#include "UserQuestion.h"

#include <mutex>

namespace
{
std::mutex handlerLock;

UserQuestionHandler& installedHandler()
{
    static UserQuestionHandler handler;
    return handler;
}
} // namespace

bool askUser (const UserQuestion& question)
{
    UserQuestionHandler handler;

    {
        // Copied out, as for the messages: a modal box keeps the message loop running.
        const std::lock_guard<std::mutex> guard (handlerLock);
        handler = installedHandler();
    }

    return handler ? handler (question) : false;
}

UserQuestionHandler setUserQuestionHandler (UserQuestionHandler handler)
{
    const std::lock_guard<std::mutex> guard (handlerLock);
    std::swap (installedHandler(), handler);
    return handler;
}

ScopedUserQuestionHandler::ScopedUserQuestionHandler (UserQuestionHandler handler)
    : previous (setUserQuestionHandler (std::move (handler)))
{
}

ScopedUserQuestionHandler::~ScopedUserQuestionHandler()
{
    setUserQuestionHandler (std::move (previous));
}
