#pragma once

// A real clock whose timed waits on an Event never run out: each ends only when its event is set or
// its stop is requested. A test that judges whether a stop ended a wait installs it: a wait the stop
// did not reach then never ends, however loaded the machine, where on the real clock it would only
// end one time-out late.

#include "platform/clock/Clock.h"

#include <chrono>
#include <stop_token>
#include <utility>

namespace orv::test {

class UntimedWaitClock final : public Clock {
public:
    TimePoint Now() override { return m_steady.Now(); }
    bool Sleep(Duration duration, std::stop_token stop = {}) override {
        return m_steady.Sleep(duration, std::move(stop));
    }
    bool WaitFor(Event& event, Duration /*timeout*/, std::stop_token stop = {}) override {
        return m_steady.WaitFor(event, std::chrono::hours(24), std::move(stop));
    }

private:
    SteadyClock m_steady;
};

} // namespace orv::test
