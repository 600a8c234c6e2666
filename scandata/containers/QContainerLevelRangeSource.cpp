/*
 * Answers the level figures that the automatic range of the spatial display options reads from one
 * scan container, chosen by the container's dynamic kind. A spectral/spatial container hands off
 * to its spatial view, a spatial container with a compensation level and heat-map data is scanned
 * cell by cell, and every other case falls back to the container's own level range.
 */
#include "scandata/containers/QContainerLevelRangeSource.h"

#include "core/QCorrectionData.h"
#include "core/QProbeScanPattern.h"
#include "scandata/containers/QSpatialScanContainer.h"
#include "scandata/containers/QSpectralSpatialScanContainer.h"
#include "scandata/scans/RecordCodec.h"

#include <algorithm>
#include <cmath>

namespace orv {

void QContainerLevelRangeSource::GetShownLevelRange(float* low, float* high,
                                                    const QFrequencyBucketList* selection,
                                                    std::optional<float> compensationLevel) {
    // The automatic range is the spatial view's: a spectral/spatial container is asked for that
    // view by name, whatever view the application-wide mode flag names.
    if (auto* spectralSpatial = dynamic_cast<QSpectralSpatialScanContainer*>(&m_Container)) {
        spectralSpatial->GetLevelRangeForView(false, low, high, nullptr, selection);
        return;
    }
    auto* spatial = dynamic_cast<QSpatialScanContainer*>(&m_Container);
    // Without a compensation level or without heat-map data, a spatial container answers its own
    // level range, like any other kind.
    if (spatial == nullptr || !compensationLevel.has_value() || !spatial->GetSpatialScanRecord().HasData()) {
        m_Container.GetLevelRange(low, high, nullptr, selection);
        return;
    }
    const QSpatialScan& map = spatial->GetSpatialScanRecord();
    const QProbeScanPattern& pattern = spatial->GetProbeScanPattern();
    const bool compensate = QCorrectionData::IsSpatialCompensationOn();
    // Only cells inside both the heat map and the pattern are read, so a map and a pattern of
    // different sizes never index past either one.
    const uint16_t rows = std::min(map.GetRowCount(), pattern.GetRows());
    const uint16_t columns = std::min(map.GetColumnCount(), pattern.GetColumns());
    bool any = false;
    int16_t lowest = 0;
    int16_t highest = 0;
    for (uint16_t r = 0; r < rows; ++r) {
        for (uint16_t c = 0; c < columns; ++c) {
            if (!pattern.IsProbeOn(r, c)) {
                continue;
            }
            int16_t level = map.GetStoredAmplitude(r, c);
            if (compensate && static_cast<float>(level) > *compensationLevel) {
                // The cell's correction is scaled by ten and truncated toward zero before it is
                // added, so 1.27 adds 12 and -0.35 adds -3; the sum goes through SaturateToInt16.
                const double factor = std::trunc(static_cast<double>(map.GetCellCorrection(r, c)) * 10.0);
                level = SaturateToInt16(static_cast<double>(level) + factor);
            }
            if (!any || level < lowest) {
                lowest = level;
            }
            if (!any || level > highest) {
                highest = level;
            }
            any = true;
        }
    }
    // With no active cell, lowest and highest both stay 0, so 0 and 0 are handed out.
    HandOutRange(static_cast<float>(lowest), static_cast<float>(highest), low, high);
}

void QContainerLevelRangeSource::GetStoredLevelRange(float* low, float* high) {
    if (auto* spatial = dynamic_cast<QSpatialScanContainer*>(&m_Container)) {
        spatial->UpdateStoredRange(low, high);
        return;
    }
    HandOutRange(0.0F, 0.0F, low, high);
}

float QContainerLevelRangeSource::GetNoiseFloor() {
    if (auto* spectralSpatial = dynamic_cast<QSpectralSpatialScanContainer*>(&m_Container)) {
        return static_cast<float>(spectralSpatial->UpdateNoiseFloor());
    }
    return 0.0F;
}

} // namespace orv
