/*
 * Copies a placement's fields into a scan area record, with one function for drawings and one for
 * pictures; neither touches the record's variant or overlay ID.
 */
#include "project/overlays/ScanAreaPlacement.h"

#include "core/QOverlayOptions.h"
#include "project/overlays/COverlayPlacement.h"
#include "scandata/display/CScanData.h"

#include <algorithm>

namespace orv {

void StoreDrawingPlacement(const COverlayPlacement& placement, CScanAreaRecord& area,
                           QOverlayOptions* options) {
    area.m_RotationCount = placement.m_drawingQuarterTurns;
    area.m_Values = {placement.m_originX, placement.m_originY};
    area.m_Left = placement.m_extentX1;
    area.m_Top = placement.m_extentY1;
    area.m_Right = placement.m_extentX2;
    area.m_Bottom = placement.m_extentY2;
    if (options != nullptr) {
        options->m_pictureFlags[0] = 1;
        options->m_pictureFlags[1] = 1;
    }
}

void StorePicturePlacement(const COverlayPlacement& placement, CScanAreaRecord& area) {
    area.m_RotationCount = placement.m_pictureQuarterTurns;
    area.m_OtherValues = {placement.m_pictureLeft, placement.m_pictureTop, placement.m_pictureWidth,
                          placement.m_pictureHeight};
    // A value of 130 becomes 100 and -5 becomes 0, so the unsigned cast never sees a negative
    // value.
    area.m_OtherWord = static_cast<uint32_t>(std::clamp(placement.m_opacity, 0, 100));
    area.m_OtherBytes[0] = 1;
    area.m_OtherBytes[1] = 1;
}

} // namespace orv
