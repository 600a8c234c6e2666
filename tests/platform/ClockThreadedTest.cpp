/*
 * Checks SteadyClock's Sleep and WaitFor. They end early with false when a stop token fires, even
 * with a day's length that only the hang guard bounds. They return true after a full sleep or when
 * an auto-reset event is set. They return false on a plain time-out after at least its length.
 */
#include "platform/clock/Clock.h"
#include "platform/sync/Event.h"
#include "tests/platform/support/HangGuard.h"

#include <gtest/gtest.h>
#include <thread>

namespace orv {
namespace {

using namespace std::chrono_literals;

TEST(SteadyClock, SleepEndsEarlyWhenItsStopTokenFires) {
    SteadyClock clock;
    std::stop_source stop;
    // The stop may fire before Sleep starts; the test expects false either way.
    std::jthread stopper([&] { stop.request_stop(); });
    // A day's sleep: only the stop ends it within the hang guard.
    bool slept = true;
    test::RunsToItsEnd([&] { slept = clock.Sleep(24h, stop.get_token()); }, "the stop did not end the sleep");
    EXPECT_FALSE(slept);
}

TEST(SteadyClock, SleepWithoutStopRunsItsLength) {
    SteadyClock clock;
    const auto start = clock.Now();
    EXPECT_TRUE(clock.Sleep(5ms));
    EXPECT_TRUE(clock.Sleep(-1ms)) << "a negative pause is no pause";
    EXPECT_GE(clock.Now() - start, 5ms);
}

TEST(SteadyClock, TimedWaitEndsOnTheEventOnTheStopOrOnTheTimeOut) {
    SteadyClock clock;
    Event event(Event::Reset::Auto);
    {
        std::jthread setter([&] { event.Set(); });
        // The setter may set the event before the wait starts; the wait must still see it within
        // 60 s.
        EXPECT_TRUE(clock.WaitFor(event, 60s));
    }
    // An auto-reset event is cleared by the wait that consumed it.
    EXPECT_FALSE(event.IsSet());

    std::stop_source stop;
    {
        std::jthread stopper([&] { stop.request_stop(); });
        bool set = true;
        test::RunsToItsEnd([&] { set = clock.WaitFor(event, 24h, stop.get_token()); },
                           "the stop did not end the wait");
        EXPECT_FALSE(set);
    }

    const auto start = clock.Now();
    // The event was consumed above and nothing sets it, so this wait can only time out.
    EXPECT_FALSE(clock.WaitFor(event, 10ms));
    EXPECT_GE(clock.Now() - start, 10ms);
}

} // namespace
} // namespace orv
