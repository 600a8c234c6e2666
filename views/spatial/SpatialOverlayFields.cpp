/*
 * Gathers a scan's overlay fields into one value and writes changes back, whichever of two places
 * holds them. A scan area with a nonzero variant keeps its placement, opacity and flags in its own
 * "other" values. One with variant 0 keeps only the board origin and takes opacity and flags from
 * the overlay options. Each writer picks its target by the same variant test that Read uses, so a
 * written field reads back from where it went.
 */
#include "views/spatial/SpatialOverlayFields.h"

#include "core/QOverlayOptions.h"
#include "scandata/display/CScanData.h"

namespace orv {

// With variant 0 and null options, opacity and both flags keep the values a default-made fields
// object holds.
SpatialOverlayFields SpatialOverlayFields::Read(const CScanData& scan, const QOverlayOptions* options) {
    const CScanAreaRecord& area = scan.GetScanArea();
    SpatialOverlayFields fields;
    fields.m_overlayId = area.m_OverlayId;
    fields.m_picture = area.m_Variant != 0;
    fields.m_rotation = area.m_RotationCount;
    fields.m_rectLeft = area.m_Left;
    fields.m_rectTop = area.m_Top;
    fields.m_rectRight = area.m_Right;
    fields.m_rectBottom = area.m_Bottom;
    fields.m_boardX = area.m_Values[0];
    fields.m_boardY = area.m_Values[1];
    if (fields.m_picture) {
        fields.m_placeX = area.m_OtherValues[0];
        fields.m_placeY = area.m_OtherValues[1];
        fields.m_placeWidth = area.m_OtherValues[2];
        fields.m_placeHeight = area.m_OtherValues[3];
        // The word is stored unsigned; the cast gives back the signed opacity that WriteOpacity
        // put in.
        fields.m_opacity = static_cast<int32_t>(area.m_OtherWord);
        fields.m_placed = area.m_OtherBytes[0] != 0;
        fields.m_changed = area.m_OtherBytes[1] != 0;
    } else if (options != nullptr) {
        fields.m_opacity = options->m_pictureInt;
        fields.m_placed = options->m_pictureFlags[0] != 0;
        fields.m_changed = options->m_pictureFlags[1] != 0;
    }
    return fields;
}

void SpatialOverlayFields::WriteOpacity(CScanData& scan, QOverlayOptions* options, int32_t opacity) {
    if (scan.m_ScanArea.m_Variant != 0) {
        scan.m_ScanArea.m_OtherWord = static_cast<uint32_t>(opacity);
    } else if (options != nullptr) {
        options->m_pictureInt = opacity;
    }
}

// Needs no options: the origin lives in the scan area under either variant, in the "other" values
// only for a nonzero one.
void SpatialOverlayFields::WriteOrigin(CScanData& scan, float x, float y) {
    CScanAreaRecord& area = scan.m_ScanArea;
    if (area.m_Variant != 0) {
        area.m_OtherValues[0] = x;
        area.m_OtherValues[1] = y;
    } else {
        area.m_Values[0] = x;
        area.m_Values[1] = y;
    }
}

void SpatialOverlayFields::ClearChanged(CScanData& scan, QOverlayOptions* options) {
    if (scan.m_ScanArea.m_Variant != 0) {
        scan.m_ScanArea.m_OtherBytes[1] = 0;
    } else if (options != nullptr) {
        options->m_pictureFlags[1] = 0;
    }
}

// A value below 1 blends at half, and anything over 100 stops at 100: 0 gives 50, 140 gives 100
// and 35 stays 35.
int32_t SpatialOverlayFields::BlendOpacity() const {
    if (m_opacity < 1) {
        return 50;
    }
    return m_opacity > 100 ? 100 : m_opacity;
}

} // namespace orv
