#pragma once

#include "ports/SendLimit.h"

// The link's periods and counts. The program always uses these defaults; tests shorten them so
// that a hundred searches or a reply timeout pass in a moment.
struct LinkTiming
{
    // The watchdog's tick while searching for the module and while it is connected and idle.
    int searchPeriodMs = 1000;

    // The tick while the erase and write steps wait for replies.
    int replyPeriodMs = 500;

    // Unanswered searches in a row before the search is given up.
    int searchesBeforeGivingUp = 100;

    // Reply ticks without traffic that a step may wait; the next one ends it.
    int replyTicksAllowed = 5;

    // The pause before the module's ports are closed when it stopped responding, so that a
    // message still on its way out is not cut off.
    int closingWaitMs = 10;

    // How long a message may take to leave the host before the device is taken for one that
    // stopped taking bytes; the job then ends as a silence does.
    SendLimit sendLimit;
};
