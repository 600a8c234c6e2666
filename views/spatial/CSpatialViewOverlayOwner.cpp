// The spatial view as the owner of an overlay editor: the shown scan's overlay and its placement go
// to the editor, and the editor's placement comes back into the scan.

#include "app/stacking/WindowBesideOpener.h"
#include "core/QOverlayOptions.h"
#include "overlay/COverlayViewFrame.h"
#include "overlay/OverlayEditorWindow.h"
#include "project/nodes/QNodeMediator.h"
#include "project/overlays/ScanAreaPlacement.h"
#include "project/workspace/TfrmMainApp.h"
#include "views/spatial/CSpatialView.h"
#include "views/spatial/SpatialOverlayFields.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <memory>

namespace orv {
namespace {

int32_t Edge(int32_t index, float scale) {
    return static_cast<int32_t>(static_cast<double>(index) * scale);
}

} // namespace

void CSpatialView::OpenOverlayEditor() {
    // When an editor is already open it is brought forward, and no second frame is made.
    if (RaiseOverlayEditor(*this)) {
        return;
    }
    auto* frame = new COverlayViewFrame(GetProject(), "Overlay View", 0);
    // Owned by the view: above the main window, in front again after its boxes, gone with the view.
    WindowBesideOpener::Place(*frame, *this);
    frame->SetOwner(this);
    frame->Create();
    frame->raise();
    frame->activateWindow();
}

void CSpatialView::CloseOverlayEditor() {
    if (COverlayViewFrame* frame = GetOverlayFrame()) {
        // Both links between frame and view are cut first, and the window is closed last.
        frame->ForgetOwner();
        SetOverlayFrame(nullptr);
        frame->close();
    }
}

bool CSpatialView::ReadOverlayPlacement(COverlayPlacement& placement) {
    bool hint = false;
    // The scan pointer held for the current event is used first; otherwise the shown scan is
    // picked afresh.
    CScanData* scan = m_pScanData != nullptr ? m_pScanData : PickScanData(hint);
    if (scan == nullptr || m_pMediator == nullptr) {
        return false;
    }
    const SpatialOverlayFields fields = SpatialOverlayFields::Read(*scan, m_pMediator->GetOverlayOptions());
    // The placement is reset, so the fields of the other variant keep their defaults.
    placement = COverlayPlacement();
    placement.m_overlayId = fields.m_overlayId;
    // A picture overlay fills the picture fields and the opacity; a drawing fills the origin and
    // the extent. Each variant takes the same rotation into its own quarter-turn field.
    if (fields.m_picture) {
        placement.m_pictureLeft = fields.m_placeX;
        placement.m_pictureTop = fields.m_placeY;
        placement.m_pictureWidth = fields.m_placeWidth;
        placement.m_pictureHeight = fields.m_placeHeight;
        placement.m_pictureQuarterTurns = static_cast<int8_t>(fields.m_rotation);
        placement.m_opacity = fields.m_opacity;
    } else {
        placement.m_drawingQuarterTurns = static_cast<int8_t>(fields.m_rotation);
        placement.m_originX = fields.m_boardX;
        placement.m_originY = fields.m_boardY;
        placement.m_extentX1 = fields.m_rectLeft;
        placement.m_extentY1 = fields.m_rectTop;
        placement.m_extentX2 = fields.m_rectRight;
        placement.m_extentY2 = fields.m_rectBottom;
    }
    return true;
}

void CSpatialView::WriteOverlayPlacement(const COverlayPlacement& placement, bool drawing) {
    bool hint = false;
    CScanData* scan = m_pScanData != nullptr ? m_pScanData : PickScanData(hint);
    if (scan == nullptr || m_pMediator == nullptr) {
        return;
    }
    CScanAreaRecord& area = scan->m_ScanArea;
    area.m_OverlayId = placement.m_overlayId;
    QOverlayOptions* options = m_pMediator->GetOverlayOptions();
    if (drawing) {
        // Variant 0 marks a drawing; a picture keeps any non-zero variant it already has and
        // otherwise becomes 1.
        area.m_Variant = 0;
        StoreDrawingPlacement(placement, area, options);
    } else {
        area.m_Variant = area.m_Variant != 0 ? area.m_Variant : 1;
        StorePicturePlacement(placement, area);
    }
    // The flag makes the next draw rebuild the map with the new placement.
    m_bRebuild = 1;
}

void CSpatialView::OnOverlayPlacementApplied() {
    if (m_pMediator == nullptr) {
        return;
    }
    m_pMediator->RefreshAllViews();
    m_pMediator->MarkProjectModified();
}

bool CSpatialView::DrawOverlayHeatMap(QImage& target, const QPoint& at, float scale, int32_t rows,
                                      int32_t columns) {
    // The rows and columns asked for are capped by the view's counts (by the grid size when a
    // count is not set) and by the grid size; for example, 40 rows asked with 12 counted gives 12.
    rows = std::min(rows, m_nRowCount > 0 ? m_nRowCount : kGridRows);
    columns = std::min(columns, m_nColumnCount > 0 ? m_nColumnCount : kGridColumns);
    rows = std::min<int32_t>(rows, kGridRows);
    columns = std::min<int32_t>(columns, kGridColumns);
    // A zero, negative, NaN or infinite scale gives false before any work is done.
    if (rows < 1 || columns < 1 || !(scale > 0.0F) || !std::isfinite(scale)) {
        return false;
    }
    // The editor's cell table: the view's cells with their rectangles at the editor's scale.
    auto cells =
        std::make_unique<std::array<CSpatialCell, static_cast<size_t>(kGridRows * kGridColumns)>>(m_cells);
    for (int32_t row = 0; row < kGridRows; ++row) {
        for (int32_t column = 0; column < kGridColumns; ++column) {
            (*cells)[CellIndex(row, column)].m_BitmapRect = CCellRect{
                Edge(column, scale), Edge(row, scale), Edge(column + 1, scale), Edge(row + 1, scale)};
        }
    }
    // The map is built on white; only the cells that hold data go onto the grid, whose bands stay.
    QImage map(target.size(), QImage::Format_RGB32);
    map.fill(Qt::white);
    // The heat map is drawn for the capped range into a separate white image, and only cells that
    // hold data are then copied from it onto the target.
    if (!BuildHeatMapBitmap(map, at.x(), at.y(), cells->data(), scale, 0, rows - 1, 0, columns - 1)) {
        return false;
    }
    QPainter painter(&target);
    for (int32_t row = 0; row < rows; ++row) {
        for (int32_t column = 0; column < columns; ++column) {
            const CSpatialCell& cell = (*cells)[CellIndex(row, column)];
            if (cell.m_HasData == 0) {
                continue;
            }
            const CCellRect& rect = cell.m_BitmapRect;
            const QRect place(at.x() + rect.left, at.y() + rect.top, rect.right - rect.left,
                              rect.bottom - rect.top);
            // Source and destination rectangles are the same, so each cell's pixels land where
            // they were drawn.
            painter.drawImage(place.topLeft(), map, place);
        }
    }
    return true;
}

} // namespace orv
