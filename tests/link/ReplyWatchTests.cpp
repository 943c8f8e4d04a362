#include "link/ReplyWatch.h"

#include <gtest/gtest.h>

#include <string>

// The reply watch of the link, driven by its events one letter each:
// 'r' a request went out, 'h' a reply that is not yet the final one, 'f' the final reply (or the
// step ended), '.' a tick of the reply period, '~' a tick while the request is still leaving.

namespace
{
// The position in events of the tick that timed out, or -1 when none did.
int timedOutAt (const std::string& events, int ticksAllowed = 5)
{
    ReplyWatch watch (ticksAllowed);

    for (std::size_t i = 0; i < events.size(); ++i)
    {
        switch (events[i])
        {
            case 'r': watch.expectReply(); break;
            case 'h': watch.heardFromTheModule(); break;
            case 'f': watch.stop(); break;
            case '.': if (watch.tickHasTimedOut (false)) return (int) i; break;
            case '~': if (watch.tickHasTimedOut (true)) return (int) i; break;
            default: ADD_FAILURE() << "no such event: " << events[i];
        }
    }

    return -1;
}

struct WatchCase
{
    const char* name;
    std::string events;
    int timedOutAt;
};

void PrintTo (const WatchCase& watchCase, std::ostream* out)
{
    *out << watchCase.events;
}

class ReplyWatchCases : public testing::TestWithParam<WatchCase> {};
} // namespace

TEST_P (ReplyWatchCases, TimesOutOnlyAfterMoreQuietTicksThanAllowed)
{
    EXPECT_EQ (timedOutAt (GetParam().events), GetParam().timedOutAt) << GetParam().events;
}

INSTANTIATE_TEST_SUITE_P (
    ReplyWatch, ReplyWatchCases,
    testing::Values (
        WatchCase { "QuietModule_TimesOutOnTheTickAfterTheAllowedOnes", "r......", 6 },
        WatchCase { "BusyReply_CountsTheQuietAgain", "r.....h......", 12 },
        WatchCase { "RequestStillLeaving_CountsFromWhenItHasLeft", "r~~~~~~~~......", 14 },
        WatchCase { "NextRequest_CountsAfresh", "r.....r......", 12 },
        WatchCase { "FinalReply_NothingIsDueAndNoTickTimesOut", "r.....f..........", -1 },
        WatchCase { "NoRequest_NoTickTimesOut", "..........", -1 },
        WatchCase { "ReplyAfterTheStepEnded_LeavesNothingDue", "r..f.h........", -1 }),
    [] (const auto& testCase) { return std::string (testCase.param.name); });

TEST (ReplyWatch, IsReplyDue_FromTheRequestUntilTheFinalReply)
{
    ReplyWatch watch (5);
    EXPECT_FALSE (watch.isReplyDue());

    watch.expectReply();
    watch.heardFromTheModule();
    EXPECT_TRUE (watch.isReplyDue());

    watch.stop();
    EXPECT_FALSE (watch.isReplyDue());
}
