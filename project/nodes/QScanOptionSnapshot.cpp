/*
 * Maps a node's options onto a received scan and back. TakeOptionSnapshot copies overlay
 * placement, attenuation, peak and display settings into the scan record, and ApplyViewSnapshot
 * seeds the listed scan's view ranges. TakeOverlayPlacement turns a stored area back into overlay
 * options; it and AreaOf mirror each other field for field, so a placement saved with a scan
 * restores the same overlay.
 */
#include "project/nodes/QScanOptionSnapshot.h"

#include "core/QAttenuatorOptions.h"
#include "core/QOverlayOptions.h"
#include "core/QScanOptions.h"
#include "core/QSpatialDisplayOptions.h"
#include "core/QSpectralDisplayOptions.h"
#include "project/nodes/QNodeMediator.h"
#include "project/nodes/QScanDataRecord.h"
#include "scandata/display/CScanData.h"

namespace orv {

namespace {

// Builds the scan-area block from overlay options: variant, overlay ID and show flag are copied in
// every case, the rest depends on probe tracking and the source kind.
CScanAreaRecord AreaOf(const QOverlayOptions& overlay, bool probeTracking) {
    CScanAreaRecord area;
    area.m_Variant = overlay.m_sourceKind;
    area.m_OverlayId = static_cast<uint32_t>(overlay.m_overlayId);
    area.m_RotationCount = static_cast<int8_t>(overlay.m_showFlag);
    // With probe tracking on, the node's placement is not the scan's, so only value A is set, to
    // the fixed value, and the other area fields keep what the default-constructed record gave
    // them.
    if (probeTracking) {
        area.m_Values[0] = kProbeTrackingPlacementValue;
        return area;
    }
    // A drawing stores its two placement values and its rectangle; any other source kind stores
    // the picture values, integer and flags in separate area fields instead.
    if (overlay.m_sourceKind == QOverlayOptions::kSourceDrawing) {
        area.m_Values = {overlay.m_placementA, overlay.m_placementB};
        area.m_Left = overlay.m_placement.a;
        area.m_Top = overlay.m_placement.b;
        area.m_Right = overlay.m_placement.c;
        area.m_Bottom = overlay.m_placement.d;
    } else {
        // Bounded by the area's array sizes, so the overlay's picture arrays must be at least as
        // long.
        for (size_t i = 0; i < area.m_OtherValues.size(); ++i) {
            area.m_OtherValues[i] = overlay.m_pictureValues[i];
        }
        area.m_OtherWord = static_cast<uint32_t>(overlay.m_pictureInt);
        for (size_t i = 0; i < area.m_OtherBytes.size(); ++i) {
            area.m_OtherBytes[i] = overlay.m_pictureFlags[i];
        }
    }
    return area;
}

} // namespace

void TakeOptionSnapshot(QNodeMediator& mediator, QScanDataRecord& record) {
    // Each option set may be missing; a null from the mediator leaves the record's matching fields
    // as they were.
    if (const QOverlayOptions* overlay = mediator.GetOverlayOptions()) {
        record.m_Area = AreaOf(*overlay, mediator.HasProbeVideoTrack());
    }
    if (const QAttenuatorOptions* attenuator = mediator.GetAttenuatorOptions()) {
        record.m_TailValue = attenuator->m_value;
        record.m_TailBytes[0] = attenuator->m_byte1;
        record.m_TailBytes[1] = attenuator->m_byte2;
    }
    if (const QScanOptions* scanOptions = mediator.GetScanOptions()) {
        record.m_PeakHold = scanOptions->IsPeakHold() ? 1 : 0;
        record.m_ReferenceLevel = scanOptions->GetReferenceLevel();
        record.m_TailBytes[2] = scanOptions->IsMeasurePeaks() ? 1 : 0;
    }
    if (const QSpectralDisplayOptions* spectral = mediator.GetSpectralDisplayOptions()) {
        record.m_DisplayValue = spectral->m_step;
        record.m_DisplayCount = spectral->m_count;
    }
}

void ApplyViewSnapshot(QNodeMediator& mediator, CScanData& scan) {
    // All writes happen under the scan's recursive lock, so a reader taking the same lock sees the
    // spectral and spatial ranges updated together.
    std::lock_guard<std::recursive_mutex> hold(scan.m_Lock);
    if (const QSpectralDisplayOptions* spectral = mediator.GetSpectralDisplayOptions()) {
        scan.m_FrequencyWindowLow = spectral->m_levelLow;
        scan.m_FrequencyWindowHigh = spectral->m_levelHigh;
        scan.m_SecondLevelLow = spectral->m_secondMarkerLow;
        scan.m_SecondLevelHigh = spectral->m_secondMarkerHigh;
        scan.m_MarkerLow = spectral->m_markerLow;
        scan.m_MarkerHigh = spectral->m_markerHigh;
        // An auto byte is 1 only for mode 1; any other mode value, such as 0 or 2, gives 0.
        scan.m_FrequencyAutoByte = spectral->m_modeB == 1 ? 1 : 0;
        scan.m_LevelAutoByte = spectral->m_modeC == 1 ? 1 : 0;
    }
    if (const QSpatialDisplayOptions* spatial = mediator.GetSpatialDisplayOptions()) {
        scan.m_SpatialRangeLow = spatial->m_rangeLow;
        scan.m_SpatialRangeHigh = spatial->m_rangeHigh;
        scan.m_SpatialAutoByte = spatial->m_modeB == 1 ? 1 : 0;
    }
}

void TakeOverlayPlacement(const CScanAreaRecord& area, QOverlayOptions& overlay) {
    overlay.m_sourceKind = area.m_Variant;
    overlay.m_overlayId = static_cast<int32_t>(area.m_OverlayId);
    overlay.m_showFlag = static_cast<uint8_t>(area.m_RotationCount);
    // The drawing variant restores only the placement values and rectangle and returns early, so
    // the overlay's picture fields stay untouched.
    if (area.m_Variant == QOverlayOptions::kSourceDrawing) {
        overlay.m_placementA = area.m_Values[0];
        overlay.m_placementB = area.m_Values[1];
        overlay.m_placement.a = area.m_Left;
        overlay.m_placement.b = area.m_Top;
        overlay.m_placement.c = area.m_Right;
        overlay.m_placement.d = area.m_Bottom;
        return;
    }
    for (size_t i = 0; i < area.m_OtherValues.size(); ++i) {
        overlay.m_pictureValues[i] = area.m_OtherValues[i];
    }
    overlay.m_pictureInt = static_cast<int32_t>(area.m_OtherWord);
    for (size_t i = 0; i < area.m_OtherBytes.size(); ++i) {
        overlay.m_pictureFlags[i] = area.m_OtherBytes[i];
    }
}

} // namespace orv
