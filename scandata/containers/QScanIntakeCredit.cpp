#include "scandata/containers/QScanIntakeCredit.h"

#include "platform/clock/Clock.h"

namespace orv {

QScanIntakeCredit::Ticket& QScanIntakeCredit::Ticket::operator=(Ticket&& other) noexcept {
    if (this != &other) {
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

bool QScanIntakeCredit::WaitUntilReturned(const std::function<bool()>& untaken, const std::stop_token& stop) {
    bool held = false;
    while (Owed() > 0) {
        if (stop.stop_requested()) {
            return false;
        }
        if (untaken && untaken()) {
            return true;
        }
        if (!held) {
            held = true;
            m_holds.fetch_add(1);
        }
        ClockWaitFor(m_shared->returned, kRecheck, stop);
    }
    return true;
}

} // namespace orv
