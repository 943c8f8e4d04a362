#pragma once

#include "SeqClient.h"
#include "SequencerStandIn.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <thread>

namespace torvesk::test
{

using namespace std::chrono_literals;

// Each test gets a broker of its own, so no test sees another's clients.
class SequencerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (SequencerStandIn::isPreloadedIntoThisProcess())
            << "libseqstandin.so is not preloaded: run this through scripts/with-sequencer.sh";

        standIn = std::make_unique<SequencerStandIn>();
    }

    // snd_seq_event_input, bounded: should it not return in time, stopping the broker sets
    // it free, and the test fails instead of hanging.
    int inputWithin (snd_seq_t* handle, snd_seq_event_t** event, std::chrono::milliseconds timeout)
    {
        std::promise<int> result;
        auto future = result.get_future();
        std::thread reader ([&] { result.set_value (snd_seq_event_input (handle, event)); });

        const bool inTime = future.wait_for (timeout) == std::future_status::ready;

        if (! inTime)
            standIn.reset();

        reader.join();
        EXPECT_TRUE (inTime) << "snd_seq_event_input did not return in time";
        return future.get();
    }

    std::unique_ptr<SequencerStandIn> standIn;
};

// Asks again until the condition holds or the timeout passes; true when it held.
template <typename Condition>
bool eventually (Condition&& condition, std::chrono::milliseconds timeout = 5s)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;

    while (! condition())
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;

        std::this_thread::sleep_for (5ms);
    }

    return true;
}

} // namespace torvesk::test
