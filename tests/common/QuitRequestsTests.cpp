#include "common/QuitRequests.h"
#include "common/TemporaryFiles.h"

#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <thread>

// The requests to end, as the window, `program` and `module` take them: the first of each kind is
// noted and wakes the waiter, a second of the same kind ends the program at once with its
// temporary files removed, and a closed output stays closed. The cases that end a process run in
// a child that gtest forks; the child only makes the calls a signal handler could make.

namespace
{
struct RequestKind
{
    const char* name;
    int signal;
    QuitRequests::Kinds kinds;
};

const RequestKind everyKind[] = {
    { "SIGINT", SIGINT, QuitRequests::Kinds::fromTheSystem },
    { "SIGTERM", SIGTERM, QuitRequests::Kinds::fromTheSystem },
    { "SIGHUP", SIGHUP, QuitRequests::Kinds::fromTheSystem },
    { "SIGPIPE", SIGPIPE, QuitRequests::Kinds::alsoAClosedOutput },
};

std::string nameOfKind (const testing::TestParamInfo<RequestKind>& kind)
{
    return kind.param.name;
}

class EachRequest : public testing::TestWithParam<RequestKind> {};
INSTANTIATE_TEST_SUITE_P (Kinds, EachRequest, testing::ValuesIn (everyKind), nameOfKind);
} // namespace

TEST_P (EachRequest, IsNotedAndWakesTheWaiterWithoutEndingTheProgram)
{
    // A closed output is ignored from then on in the whole process; the child keeps that away from
    // the other tests.
    EXPECT_EXIT (
        {
            QuitRequests requests (GetParam().kinds);
            bool woken = false;
            std::thread waiter ([&] { woken = requests.waitFor (std::chrono::seconds (20)); });

            std::this_thread::sleep_for (std::chrono::milliseconds (50));
            ::kill (::getpid(), GetParam().signal);
            waiter.join();

            const bool noted = requests.wereMade() && requests.firstSignal() == GetParam().signal;
            const bool allTaken = requests.take() == 0 && ! requests.waitFor (std::chrono::milliseconds (0));
            std::_Exit (woken && noted && allTaken ? 0 : 1);
        },
        testing::ExitedWithCode (0), "");
}

TEST (QuitRequests, TheProgramsOwnRequestWakesTheWaiterAndNamesNoSignal)
{
    QuitRequests requests (QuitRequests::Kinds::fromTheSystem);
    ASSERT_TRUE (requests.isTaking());
    EXPECT_FALSE (requests.wereMade());

    requests.request();

    EXPECT_TRUE (requests.wereMade());
    EXPECT_EQ (requests.firstSignal(), 0);
    EXPECT_TRUE (requests.waitFor (std::chrono::seconds (20)));
    EXPECT_EQ (requests.take(), 0) << "the wait took it";
}

TEST (QuitRequests, OnlyOneTakesAtATime)
{
    QuitRequests first (QuitRequests::Kinds::fromTheSystem);
    QuitRequests second (QuitRequests::Kinds::fromTheSystem);

    EXPECT_TRUE (first.isTaking());
    EXPECT_FALSE (second.isTaking());

    second.request();
    EXPECT_FALSE (first.wereMade()) << "what takes nothing wakes no one";
}

TEST (QuitRequests, ANewTakerStartsWithNoRequests)
{
    {
        QuitRequests earlier (QuitRequests::Kinds::fromTheSystem);
        ASSERT_EQ (::raise (SIGTERM), 0);
        ASSERT_TRUE (earlier.wereMade());
    }

    QuitRequests later (QuitRequests::Kinds::fromTheSystem);
    EXPECT_FALSE (later.wereMade());
    EXPECT_EQ (later.firstSignal(), 0);
    EXPECT_FALSE (later.waitFor (std::chrono::milliseconds (0)));
}

namespace
{
class EndingAtOnce : public testing::TestWithParam<RequestKind>
{
protected:
    // A temporary file of an output being written, which ending at once must remove.
    void SetUp() override
    {
        ASSERT_TRUE (temporary.replaceWithText ("part of an image"));
        TemporaryFiles::add (temporary);
    }

    void TearDown() override
    {
        TemporaryFiles::remove (temporary);
    }

    TemporaryFolder folder;
    juce::File temporary = folder / ".out.rom.0123456789abcdef.tmp";
};

const RequestKind systemKinds[] = { everyKind[0], everyKind[1], everyKind[2] };
INSTANTIATE_TEST_SUITE_P (Kinds, EndingAtOnce, testing::ValuesIn (systemKinds), nameOfKind);
} // namespace

TEST_P (EndingAtOnce, EndsWith128PlusTheSignalAndRemovesTheTemporaryFiles)
{
    struct Road
    {
        const char* name;
        void (*request) (int signal);
    };

    const Road roads[] = {
        { "a second request of the same kind", [] (int signal)
          {
              QuitRequests requests (QuitRequests::Kinds::fromTheSystem);
              ::raise (signal);
              ::raise (signal);
          } },
        { "a request after the taker, where ending at once was asked for", [] (int signal)
          {
              QuitRequests::endAtOnceOnRequests();
              {
                  QuitRequests requests (QuitRequests::Kinds::fromTheSystem);
                  ::raise (signal);
              }
              ::raise (signal);
          } },
    };

    for (const auto& road : roads)
    {
        SCOPED_TRACE (road.name);
        ASSERT_TRUE (temporary.replaceWithText ("part of an image"));

        EXPECT_EXIT (
            {
                road.request (GetParam().signal);
                std::_Exit (0);
            },
            testing::ExitedWithCode (128 + GetParam().signal), "");

        EXPECT_FALSE (temporary.exists());
    }
}

TEST_F (EndingAtOnce, RequestsOfDifferentKindsAreEachTakenOnce)
{
    EXPECT_EXIT (
        {
            QuitRequests requests (QuitRequests::Kinds::fromTheSystem);
            ::raise (SIGINT);
            ::raise (SIGTERM);
            ::raise (SIGHUP);
            std::_Exit (requests.firstSignal() == SIGINT && requests.take() == 3 ? 0 : 1);
        },
        testing::ExitedWithCode (0), "");

    EXPECT_TRUE (temporary.exists());
}

TEST (QuitRequests, WithoutAskingOtherwiseTheSystemsDefaultComesBackAfterTheTaker)
{
    EXPECT_EXIT (
        {
            {
                QuitRequests requests (QuitRequests::Kinds::fromTheSystem);
                ::raise (SIGINT);
            }
            ::raise (SIGINT);
            std::_Exit (0);
        },
        testing::KilledBySignal (SIGINT), "");
}

// After the taker, whether wavtransfer ends at once outside a job or the system's default holds.
class ClosedOutput : public testing::TestWithParam<bool> {};
INSTANTIATE_TEST_SUITE_P (Outside, ClosedOutput, testing::Values (true, false),
                          [] (const testing::TestParamInfo<bool>& atOnce) { return atOnce.param ? "EndingAtOnce" : "TheDefault"; });

TEST_P (ClosedOutput, StaysClosedDuringTheTakerAndAfterIt)
{
    EXPECT_EXIT (
        {
            if (GetParam())
                QuitRequests::endAtOnceOnRequests();

            {
                QuitRequests requests (QuitRequests::Kinds::alsoAClosedOutput);
                ::raise (SIGPIPE);
                ::raise (SIGPIPE);
            }
            ::raise (SIGPIPE);
            std::_Exit (0);
        },
        testing::ExitedWithCode (0), "");
}

TEST (QuitRequests, TheWindowLeavesAClosedOutputToTheSystem)
{
    EXPECT_EXIT (
        {
            QuitRequests requests (QuitRequests::Kinds::fromTheSystem);
            ::raise (SIGPIPE);
            std::_Exit (0);
        },
        testing::KilledBySignal (SIGPIPE), "");
}
