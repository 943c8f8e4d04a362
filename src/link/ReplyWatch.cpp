#include "ReplyWatch.h"

void ReplyWatch::expectReply() noexcept
{
    replyDue = true;
    quietTicks = 0;
}

void ReplyWatch::stop() noexcept
{
    replyDue = false;
    quietTicks = 0;
}

bool ReplyWatch::tickHasTimedOut (bool requestStillLeaving) noexcept
{
    if (! replyDue)
        return false;

    if (requestStillLeaving)
    {
        quietTicks = 0;
        return false;
    }

    return ++quietTicks > ticksAllowed;
}
