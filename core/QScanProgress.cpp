/*
 * Turns a scan's atomic step counters into a percentage and keeps one process-wide progress
 * object, made on first request and dropped by DestroyScanProgress under the same mutex.
 */
#include "core/QScanProgress.h"

#include "platform/SaturatingCast.h"

#include <cmath>
#include <limits>
#include <memory>
#include <mutex>

namespace orv {

namespace {

std::mutex g_progressLock;
std::unique_ptr<QScanProgress> g_progress;

} // namespace

int32_t QScanProgress::GetPercent() const {
    const int32_t count = m_stepCount.load();
    if (count == 0) {
        return 0;
    }
    // This is the weight times 100 times the done fraction, with both step counts passed through
    // float first: weight 1 with 3 of 4 steps done gives 75.
    const double percent = static_cast<double>(m_weight.load()) * 100.0 *
                           static_cast<double>(static_cast<float>(m_stepsDone.load())) /
                           static_cast<double>(static_cast<float>(count));
    const float rounded = static_cast<float>(percent);
    // A weight or count that puts the value out of range must not make the conversion undefined.
    return SaturateInt(rounded);
}

QScanProgress& GetScanProgress() {
    std::lock_guard<std::mutex> guard(g_progressLock);
    if (!g_progress) {
        g_progress = std::make_unique<QScanProgress>();
    }
    // The reference dangles once DestroyScanProgress resets the pointer, so callers must not keep
    // it across that call.
    return *g_progress;
}

void DestroyScanProgress() {
    std::lock_guard<std::mutex> guard(g_progressLock);
    g_progress.reset();
}

} // namespace orv
