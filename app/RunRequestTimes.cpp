#include "app/RunRequestTimes.h"

#include <algorithm>
#include <chrono>

namespace orv {

namespace {

int64_t Milliseconds(Clock::TimePoint at) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(at.time_since_epoch()).count();
}

} // namespace

RunRequestTimes& RunRequestTimes::Instance() {
    static RunRequestTimes instance;
    return instance;
}

void RunRequestTimes::SetWindowSystemTimes(bool carried) {
    m_carried = carried;
    m_lastKeyMade.reset();
}

std::optional<Clock::TimePoint> RunRequestTimes::Made(uint64_t eventMilliseconds,
                                                      Clock::TimePoint deliveredAt) const {
    if (!m_carried || eventMilliseconds == 0) {
        return std::nullopt;
    }
    // The window system's time is this machine's monotonic clock in milliseconds, on X cut to 32 bits:
    // the press is the latest such time not after the delivery (with the server's coarse clock allowed
    // a little ahead).
    constexpr int64_t kWrap = int64_t{1} << 32;
    const int64_t delivered = Milliseconds(deliveredAt);
    int64_t made = 0;
    if (eventMilliseconds < static_cast<uint64_t>(kWrap)) {
        const int64_t stamp = static_cast<int64_t>(eventMilliseconds);
        const int64_t latest = delivered + kAheadMilliseconds;
        if (latest < stamp) {
            return std::nullopt;
        }
        made = stamp + (latest - stamp) / kWrap * kWrap;
    } else if (eventMilliseconds <= static_cast<uint64_t>(delivered + kAheadMilliseconds)) {
        made = static_cast<int64_t>(eventMilliseconds);
    } else {
        return std::nullopt;
    }
    // A time from another clock (a remote display's, a synthesised event's counter) lies anywhere:
    // only a press delivered within the bound of a held-up window thread is believed.
    if (delivered - made > kLatenessMilliseconds) {
        return std::nullopt;
    }
    return Clock::TimePoint(std::chrono::duration_cast<Clock::Duration>(std::chrono::milliseconds(made)));
}

void RunRequestTimes::Begin(Delivery::Kind kind, uint64_t eventMilliseconds, Clock::TimePoint deliveredAt) {
    Scope scope;
    switch (kind) {
    case Delivery::Kind::Input:
        scope.input = true;
        scope.made = Made(eventMilliseconds, deliveredAt);
        m_lastKeyMade = scope.made;
        break;
    case Delivery::Kind::Shortcut:
        scope.input = true;
        scope.made = m_lastKeyMade;
        break;
    case Delivery::Kind::Program:
        break;
    }
    m_scopes.push_back(scope);
}

void RunRequestTimes::End() {
    if (m_scopes.empty()) {
        return;
    }
    const Scope inner = m_scopes.back();
    m_scopes.pop_back();
    // A choice made in a window the key or click opened (a context menu's entry) is the latest press of
    // that delivery: what it asks for once the window closed is judged by it.
    if (inner.input && inner.made.has_value() && !m_scopes.empty() && m_scopes.back().input) {
        Scope& outer = m_scopes.back();
        outer.made = outer.made.has_value() ? std::max(*outer.made, *inner.made) : *inner.made;
    }
}

void RunRequestTimes::NoteRunEnded(Clock::TimePoint endedAt) {
    m_lastRunEnd.store(endedAt.time_since_epoch().count());
}

bool RunRequestTimes::IsInputFromBeforeLastRunEnd() const {
    if (m_programRun || m_scopes.empty() || !m_scopes.back().input) {
        return false;
    }
    const std::optional<Clock::TimePoint>& made = m_scopes.back().made;
    const Clock::Duration::rep ended = m_lastRunEnd.load();
    return made.has_value() && ended != kNoRunEnded && *made < Clock::TimePoint(Clock::Duration(ended));
}

RunRequestTimes::Delivery::Delivery(Kind kind, uint64_t eventMilliseconds, Clock::TimePoint deliveredAt,
                                    RunRequestTimes& times)
    : m_times(times) {
    m_times.Begin(kind, eventMilliseconds, deliveredAt);
}

RunRequestTimes::Delivery::~Delivery() {
    m_times.End();
}

RunRequestTimes::ProgramRun::ProgramRun(RunRequestTimes& times)
    : m_times(times), m_previous(times.m_programRun) {
    m_times.m_programRun = true;
}

RunRequestTimes::ProgramRun::~ProgramRun() {
    m_times.m_programRun = m_previous;
}

} // namespace orv
