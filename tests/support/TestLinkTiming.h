#pragma once

#include "link/LinkTiming.h"

// Periods short enough for tests, long enough that a module on a busy machine (or under the
// thread sanitizer) answers a search before the next tick.
inline LinkTiming testTiming()
{
    LinkTiming timing;
    timing.searchPeriodMs = 100;
    timing.replyPeriodMs = 100;
    timing.closingWaitMs = 0;
    return timing;
}
