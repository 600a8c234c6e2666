// A run request is judged by when the user made it: the window system's time of the press, which on X
// and Wayland is this machine's monotonic clock in milliseconds (on X cut to 32 bits), and only while
// that press is being delivered.

#include "app/RunRequestTimes.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

namespace orv {
namespace {

using namespace std::chrono_literals;
using Delivery = RunRequestTimes::Delivery;
using Kind = RunRequestTimes::Delivery::Kind;

// The monotonic clock in ms: past one 32-bit wrap, as after 50 days up.
constexpr int64_t kBase = 5'000'000'000;
constexpr int64_t kWrap = int64_t{1} << 32;

Clock::TimePoint At(int64_t milliseconds) {
    return Clock::TimePoint(
        std::chrono::duration_cast<Clock::Duration>(std::chrono::milliseconds(milliseconds)));
}
// An X event's time for a press made at `milliseconds`.
uint64_t XTime(int64_t milliseconds) {
    return static_cast<uint64_t>(milliseconds % kWrap);
}

struct Case {
    const char* name;
    uint64_t stamp;    // the event's time as the window system gives it (0: none)
    int64_t delivered; // the monotonic clock's ms
    int64_t runEnd;    // < 0: no run ended
    bool carried;
    bool stale;
};

TEST(RunRequestTimesTest, APressMadeBeforeTheRunEndedIsFromBeforeIt) {
    constexpr int64_t kEnd = kBase + 5000;
    const Case cases[] = {
        {"made while running, delivered seconds after the end", XTime(kBase + 4000), kBase + 7000, kEnd, true,
         true},
        {"made before the held run began, delivered after its end", XTime(kBase + 100), kBase + 9500,
         kBase + 9000, true, true},
        {"made after the end", XTime(kBase + 5100), kBase + 5110, kEnd, true, false},
        {"made after the end, delivered late", XTime(kBase + 5100), kBase + 8000, kEnd, true, false},
        {"made on the end's millisecond", XTime(kEnd), kBase + 8000, kEnd, true, false},
        {"no run ended yet", XTime(kBase + 100), kBase + 9000, -1, true, false},
        {"the event carries no time", 0, kBase + 7000, kEnd, true, false},
        {"the platform's events carry no window system time", XTime(kBase + 4000), kBase + 7000, kEnd, false,
         false},
        {"delivered more than the bound after it was made: unjudged", XTime(kBase + 1000),
         kBase + 1000 + RunRequestTimes::kLatenessMilliseconds + 1, kBase + 5000, true, false},
        {"delivered just within the bound", XTime(kBase + 1000),
         kBase + 1000 + RunRequestTimes::kLatenessMilliseconds, kBase + 5000, true, true},
        {"a synthesised event's counter: another clock", 9057, kBase + 7000, kEnd, true, false},
        {"the server's coarse clock a little ahead", XTime(kBase + 7500), kBase + 7000, kEnd, true, false},
        {"further ahead than the coarse clock: another clock", XTime(kBase + 9000), kBase + 7000, kEnd, true,
         false},
        {"a full 64-bit time, made while running", static_cast<uint64_t>(kBase + 4000), kBase + 7000, kEnd,
         true, true},
        {"the 32-bit time wrapped between the press and its delivery", XTime(2 * kWrap - 100),
         2 * kWrap + 200, 2 * kWrap - 50, true, true},
        {"the 32-bit time wrapped, the press after the end", XTime(2 * kWrap + 100), 2 * kWrap + 200,
         2 * kWrap - 50, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunRequestTimes times;
        times.SetWindowSystemTimes(c.carried);
        if (c.runEnd >= 0) {
            times.NoteRunEnded(At(c.runEnd));
        }
        const Delivery judged(Kind::Input, c.stamp, At(c.delivered), times);
        EXPECT_EQ(times.IsInputFromBeforeLastRunEnd(), c.stale);
        const RunRequestTimes::ProgramRun programRun(times);
        EXPECT_FALSE(times.IsInputFromBeforeLastRunEnd())
            << "a run the program starts itself answers no input";
    }
}

// Only a run asked for while a key or click is being delivered is judged, by that press.
TEST(RunRequestTimesTest, OnlyTheKeyOrClickBeingDeliveredIsJudged) {
    RunRequestTimes times;
    times.SetWindowSystemTimes(true);
    const auto input = [&](int64_t made, int64_t delivered) {
        return std::make_unique<Delivery>(Kind::Input, XTime(kBase + made), At(kBase + delivered), times);
    };
    times.NoteRunEnded(At(kBase + 5000));

    EXPECT_FALSE(times.IsInputFromBeforeLastRunEnd()) << "no delivery: the program's own call";
    {
        // F5's override question made while running, its shortcut delivered after the end.
        input(4000, 7000);
        const Delivery shortcut(Kind::Shortcut, 0, At(kBase + 7001), times);
        EXPECT_TRUE(times.IsInputFromBeforeLastRunEnd()) << "a shortcut is its key's press";
    }
    {
        const auto key = input(4000, 7000);
        EXPECT_TRUE(times.IsInputFromBeforeLastRunEnd());
        const Delivery timer(Kind::Program, 0, At(kBase + 7001), times);
        EXPECT_FALSE(times.IsInputFromBeforeLastRunEnd()) << "a timer within a key's delivery is no press";
    }
    {
        // A context menu opened by a click made while running; its entry chosen after the end, in the
        // menu's own loop: once the menu closed, the run it asks for is judged by the entry's click.
        const auto opening = input(4000, 7000);
        EXPECT_TRUE(times.IsInputFromBeforeLastRunEnd());
        input(6000, 8000);
        EXPECT_FALSE(times.IsInputFromBeforeLastRunEnd());
    }
    {
        // And the other way: the entry's click made while running, in a menu opened before.
        const auto opening = input(1000, 1000);
        input(4000, 7000);
        EXPECT_TRUE(times.IsInputFromBeforeLastRunEnd());
    }
    EXPECT_FALSE(times.IsInputFromBeforeLastRunEnd()) << "every delivery ended";
}

} // namespace
} // namespace orv
