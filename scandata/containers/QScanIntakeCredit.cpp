/*
 * Counts results in flight with a shared atomic. Take raises the count and returns a ticket that
 * holds the shared block. The ticket's Return lowers it and sets the auto-reset event.
 * WaitUntilReturned loops: it rechecks the count, the caller's untaken test and any stop hold,
 * then sleeps on the event for at most kRecheck.
 */
#include "scandata/containers/QScanIntakeCredit.h"

#include "platform/clock/Clock.h"

namespace orv {

QScanIntakeCredit::Ticket& QScanIntakeCredit::Ticket::operator=(Ticket&& other) noexcept {
    if (this != &other) {
        // The ticket held before is given back first, so overwriting a ticket never leaves a count
        // owed.
        Return();
        m_shared = std::move(other.m_shared);
    }
    return *this;
}

QScanIntakeCredit::Ticket::~Ticket() {
    Return();
}

void QScanIntakeCredit::Ticket::Return() {
    if (m_shared == nullptr) {
        return;
    }
    // Moving the pointer out first means a later Return, or the destructor, sees null and counts
    // nothing twice.
    const std::shared_ptr<Shared> shared = std::move(m_shared);
    shared->owed.fetch_sub(1, std::memory_order_acq_rel);
    shared->returned.Set();
}

QScanIntakeCredit::QScanIntakeCredit() : m_shared(std::make_shared<Shared>()) {}

QScanIntakeCredit::Ticket QScanIntakeCredit::Take() {
    m_shared->owed.fetch_add(1, std::memory_order_acq_rel);
    m_taken.fetch_add(1);
    return Ticket(m_shared);
}

void QScanIntakeCredit::BeginStopHold() {
    m_stopHoldSince.store(ClockNow().time_since_epoch().count());
}

void QScanIntakeCredit::EndStopHold() {
    // With exchange, only the call that actually ends a hold wakes the wait.
    if (m_stopHoldSince.exchange(kNoStopHold) != kNoStopHold) {
        m_shared->returned.Set();
    }
}

bool QScanIntakeCredit::IsStopHoldInForce() const {
    const Clock::Duration::rep since = m_stopHoldSince.load();
    // A hold older than kLongestStopHold counts as over even when EndStopHold never came.
    return since != kNoStopHold && ClockNow() - Clock::TimePoint(Clock::Duration(since)) < kLongestStopHold;
}

bool QScanIntakeCredit::WaitUntilReturned(const std::function<bool()>& untaken, const std::stop_token& stop) {
    bool held = false;
    bool heldForStop = false;
    for (;;) {
        const bool owing = Owed() > 0 && !(untaken && untaken());
        const bool stopping = IsStopHoldInForce();
        if (!owing && !stopping) {
            return true;
        }
        if (stop.stop_requested()) {
            return false;
        }
        // Holds and StopHolds count waits, not rounds: each rises at most once per call.
        if (owing && !held) {
            held = true;
            m_holds.fetch_add(1);
        }
        if (stopping && !heldForStop) {
            heldForStop = true;
            m_stopHolds.fetch_add(1);
        }
        ClockWaitFor(m_shared->returned, kRecheck, stop);
    }
}

} // namespace orv
