#pragma once

// Shared by the source files of the scan probes page: its signed heights and the kinds of request the
// page makes of its arm thread.

#include "dialogs/CPageScanProbes.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace orv::scan_probes_detail {

inline int16_t ToInt16(int64_t value) {
    return static_cast<int16_t>(
        std::clamp<int64_t>(value, std::numeric_limits<int16_t>::min(), std::numeric_limits<int16_t>::max()));
}

// The pattern keeps heights unsigned; the page's are signed and go there bit for bit.
inline uint16_t StoredHeight(int16_t height) {
    return static_cast<uint16_t>(height);
}

inline int16_t PageHeight(uint16_t stored) {
    return static_cast<int16_t>(stored);
}

// What the page asks of its arm thread, and what the thread reports back.
inline constexpr int kArmPoseRead = CPageScanProbes::kArmReportPose;
inline constexpr int kArmUpdate = CPageScanProbes::kArmReportUpdate;
inline constexpr int kArmCalibrate = CPageScanProbes::kArmReportCalibrate;
inline constexpr int kArmMoveToCell = CPageScanProbes::kArmReportMoveToCell;
inline constexpr int kArmJogged = CPageScanProbes::kArmReportJogged;
inline constexpr int kArmJogFailed = CPageScanProbes::kArmReportJogFailed;

} // namespace orv::scan_probes_detail
