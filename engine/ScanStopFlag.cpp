/*
 * Keeps the stop bytes as atomics and the scan's stop_source under m_tokenLock. Each scan or
 * command gets a fresh source, except after FireForShutdown, when the fired source is kept so
 * every later token is already stopped.
 */
#include "engine/ScanStopFlag.h"

namespace orv {

void ScanStopFlag::Clear() {
    m_stopRequest.store(0);
    m_stopAcknowledged.store(0);
}

void ScanStopFlag::RequestStop() {
    // The acknowledgement is cleared before the request rises, so a runner that sees request 1
    // never sees an old acknowledgement.
    m_stopAcknowledged.store(0);
    m_stopRequest.store(1);
    const std::lock_guard guard(m_tokenLock);
    m_scanStop.request_stop();
}

void ScanStopFlag::RequestCancel() {
    m_cancelled.store(true);
    RequestStop();
}

void ScanStopFlag::BeginScan() {
    const std::lock_guard guard(m_tokenLock);
    Clear();
    m_cancelled.store(false);
    if (!m_shutdown) {
        m_scanStop = std::stop_source();
    }
}

void ScanStopFlag::BeginCommand() {
    const std::lock_guard guard(m_tokenLock);
    m_cancelled.store(false);
    if (!m_shutdown) {
        m_scanStop = std::stop_source();
    }
}

void ScanStopFlag::EndScan() {
    BeginScan();
}

void ScanStopFlag::FireForShutdown() {
    const std::lock_guard guard(m_tokenLock);
    m_shutdown = true;
    m_scanStop.request_stop();
}

std::stop_token ScanStopFlag::GetStopToken() const {
    const std::lock_guard guard(m_tokenLock);
    return m_scanStop.get_token();
}

} // namespace orv
