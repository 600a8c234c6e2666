/*
 * Runs the arm's stop and the reset of its queue on one worker thread, made by the first request.
 * Requests set flags under m_mutex and notify m_changed. Run waits for them, takes a stop before a
 * reset and runs the exchange with the mutex released. It sets m_busy meanwhile, so WaitUntilIdle
 * still sees work after the flags are cleared. Stop reports collect under the mutex and are told
 * once: after the force-stop attempts, or with false at shutdown.
 */
#include "engine/scanners/ArmStopControl.h"

#include "engine/scanners/LinkStop.h"

#include <algorithm>
#include <utility>

namespace orv {

namespace {

// Each report is called once and the list is cleared, so none is told twice; empty functions are
// skipped. It runs on whichever thread calls it: the control's thread from Run, the caller's
// thread from Shutdown.
void Tell(std::vector<ArmStopControl::StopReport>& reports, bool confirmed) {
    for (const ArmStopControl::StopReport& report : reports) {
        if (report) {
            report(confirmed);
        }
    }
    reports.clear();
}

} // namespace

ArmStopControl::ArmStopControl(std::function<bool()> forceStop, std::function<void()> reset, int attempts)
    : m_forceStop(std::move(forceStop)), m_reset(std::move(reset)), m_attempts(attempts) {}

ArmStopControl::~ArmStopControl() {
    Shutdown();
}

void ArmStopControl::RequestStop(StopReport report) {
    {
        const std::lock_guard lock(m_mutex);
        if (!m_quit) {
            m_stopWanted = true;
            // A reset asked before the stop would undo it.
            m_resetWanted = false;
            m_reports.push_back(std::move(report));
            // Cuts a reset already running under the LinkStop of this source, so the stop is not
            // held up behind it.
            m_cutReset.request_stop();
            if (!m_thread.joinable()) {
                m_thread = std::thread([this] { Run(); });
            }
            m_changed.notify_all();
            return;
        }
    }
    // After Shutdown the report is told false at once on the caller's thread, outside the lock.
    if (report) {
        report(false);
    }
}

void ArmStopControl::RequestReset() {
    const std::lock_guard lock(m_mutex);
    if (m_quit) {
        return;
    }
    m_resetWanted = true;
    if (!m_thread.joinable()) {
        m_thread = std::thread([this] { Run(); });
    }
    m_changed.notify_all();
}

bool ArmStopControl::WaitUntilIdle(std::chrono::milliseconds bound) {
    using SteadyClock = std::chrono::steady_clock;
    const SteadyClock::time_point deadline = SteadyClock::now() + bound;
    std::unique_lock lock(m_mutex);
    // m_busy covers the span in which Run has already cleared the flag but the exchange still
    // runs.
    while (m_stopWanted || m_resetWanted || m_busy) {
        const SteadyClock::time_point now = SteadyClock::now();
        if (LinkStop::Requested() || now >= deadline) {
            return false;
        }
        // The stop in force on this thread has no way to wake the wait: it is looked at every poll.
        m_changed.wait_for(lock, std::min<SteadyClock::duration>(
                                     deadline - now, std::chrono::milliseconds(LinkStop::kPollMs)));
    }
    return true;
}

void ArmStopControl::Shutdown() {
    std::thread thread;
    {
        const std::lock_guard lock(m_mutex);
        m_quit = true;
        // Cuts a running reset. A running force stop is not cut and ends on its own.
        m_cutReset.request_stop();
        m_changed.notify_all();
        // Taken out under the lock but joined outside it: Run needs the mutex to see m_quit and
        // leave.
        thread = std::move(m_thread);
    }
    if (thread.joinable()) {
        thread.join();
    }
    // Reports of stops asked for but never run are told false here, after the thread has ended.
    std::vector<StopReport> untold;
    {
        const std::lock_guard lock(m_mutex);
        untold.swap(m_reports);
    }
    Tell(untold, false);
}

bool ArmStopControl::ForceStop() {
    // m_quit is checked before each attempt, so Shutdown ends the retries. With m_attempts 0 or
    // less, false is returned without any exchange.
    for (int attempt = 0; attempt < m_attempts; ++attempt) {
        {
            const std::lock_guard lock(m_mutex);
            if (m_quit) {
                return false;
            }
        }
        if (m_forceStop()) {
            return true;
        }
    }
    return false;
}

void ArmStopControl::Run() {
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [this] { return m_quit || m_stopWanted || m_resetWanted; });
        if (m_quit) {
            break;
        }
        m_busy = true;
        // The reports are swapped out, so stops asked during the exchange collect in a fresh list
        // and get a run of their own.
        if (m_stopWanted) {
            m_stopWanted = false;
            std::vector<StopReport> reports;
            reports.swap(m_reports);
            lock.unlock();
            Tell(reports, ForceStop());
            lock.lock();
        } else {
            m_resetWanted = false;
            // A fresh source for each reset, because the previous one may already have been
            // stopped and a stopped source cannot be cleared. RequestStop and Shutdown cut through
            // this member.
            m_cutReset = std::stop_source();
            const std::stop_token cut = m_cutReset.get_token();
            lock.unlock();
            {
                const LinkStop linkStop(cut);
                m_reset();
            }
            lock.lock();
        }
        // Wakes WaitUntilIdle callers, which also check the flags set while the exchange ran.
        m_busy = false;
        m_changed.notify_all();
    }
}

} // namespace orv
