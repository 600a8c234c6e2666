// The scan probes page's board overlay: the node's overlay choice and placement, the picture or
// drawing laid over the cells, the wheel's opacity and the overlay editor placed for the page.

#include "app/panes/CViewTreeWidget.h"
#include "core/QOverlayOptions.h"
#include "dialogs/CPageScanProbes.h"
#include "overlay/COverlayControlImage.h"
#include "overlay/COverlayUtility.h"
#include "overlay/OverlayEditorWindow.h"
#include "platform/log/InformationLog.h"
#include "project/nodes/QNodeMediator.h"
#include "project/overlays/COverlayControl.h"
#include "project/workspace/TfrmMainApp.h"

#include <QPainter>
#include <QTransform>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace orv {
namespace {

// The drawing units the whole grid spans across (42 columns, else 40 are assumed) and down (29 rows,
// else 32).
constexpr int64_t kSpanAcross42 = 2992;
// Only the 42-column and 29-row grids have spans of their own; any other count takes the "other"
// span.
constexpr int64_t kSpanAcrossOther = 3040;
constexpr int64_t kSpanDown29 = 2395;
constexpr int64_t kSpanDownOther = 2434;
// A placement scaled past this many grid pictures would make a bitmap no machine holds for a few of
// its lines: it is not drawn.
constexpr int64_t kLargestScale = 32;

// White pixels become transparent: the cells show through the drawing's background.
void ClearWhite(QImage& image) {
    // Expects 32-bit pixels, as in the ARGB32 bitmap RenderOverlayBitmap makes; the mask ignores
    // alpha, so only the colour bits must all be set.
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if ((line[x] & 0x00FFFFFFU) == 0x00FFFFFFU) {
                // Zero is fully transparent black. The black frame and the drawing's black lines
                // do not match the mask, so they stay opaque.
                line[x] = 0;
            }
        }
    }
}

} // namespace

// A project tree that is not a CViewTreeWidget gives null, and then every overlay lookup on the
// page finds nothing and does nothing.
TfrmMainApp* CPageScanProbes::GetProject() const {
    auto* tree = dynamic_cast<CViewTreeWidget*>(m_pMediator->GetProjectTree());
    return tree != nullptr ? tree->GetProject() : nullptr;
}

// An id of zero means no overlay is chosen, so it is never looked up.
COverlayControl* CPageScanProbes::FindOverlayControl() const {
    TfrmMainApp* project = GetProject();
    return project != nullptr && m_overlayId != 0 ? project->FindOverlayControl(m_overlayId) : nullptr;
}

// The id is taken even when no control is found for it, so a later Save writes it back unchanged.
// Only the fields of the found control's kind are read.
void CPageScanProbes::LoadOverlaySettings() {
    QOverlayOptions* options = m_pMediator->GetOverlayOptions();
    if (options == nullptr) {
        return;
    }
    m_overlayId = static_cast<uint32_t>(options->m_overlayId);
    // Cleared first, so a picture overlay, or an id with no control, leaves no drawing from an
    // earlier load.
    m_drawList.Clear();
    if (COverlayControl* control = FindOverlayControl()) {
        if (control->GetSourceKind() == COverlayControl::kPcbDrawing) {
            m_drawingQuarterTurns = options->m_showFlag;
            m_positionX = options->m_placementA;
            m_positionY = options->m_placementB;
            const QOverlayRect& rect = options->m_placement;
            m_placementRect = {rect.a, rect.b, rect.c, rect.d};
            // The turned list made straight from the records: the control keeps no list beside them.
            m_drawList = BuildDrawList(control->GetDrawingRecords().Turned(m_drawingQuarterTurns));
        } else {
            // Opacity is a percentage, kept within 0 to 100 whatever the options hold.
            m_opacity = std::clamp(options->m_pictureInt, 0, 100);
            m_offsetX = options->m_pictureValues[0];
            m_offsetY = options->m_pictureValues[1];
            m_scaleX = options->m_pictureValues[2];
            m_scaleY = options->m_pictureValues[3];
            std::copy(std::begin(options->m_pictureFlags), std::end(options->m_pictureFlags),
                      m_pictureFlags.begin());
        }
    }
    // Not forced, so a bitmap of the same width and height as the current one is only moved, not
    // redrawn.
    RenderOverlayBitmap(false);
    RenderGridOnly(false);
    update();
}

// The id is stored even with no control; with no control, nothing else is written.
void CPageScanProbes::SaveOverlaySettings() {
    QOverlayOptions* options = m_pMediator->GetOverlayOptions();
    if (options == nullptr) {
        return;
    }
    options->m_overlayId = static_cast<int32_t>(m_overlayId);
    COverlayControl* control = FindOverlayControl();
    if (control == nullptr) {
        return;
    }
    const bool drawing = control->GetSourceKind() == COverlayControl::kPcbDrawing;
    options->m_sourceKind = control->GetSourceKind();
    // The views read a picture's turns where a drawing keeps its own.
    options->m_showFlag = drawing ? m_drawingQuarterTurns : m_pictureFlags[2];
    // The drawing and picture fields are all written whichever kind is chosen, so the unused
    // kind's last values are kept.
    options->m_placementA = m_positionX;
    options->m_placementB = m_positionY;
    options->m_placement = {m_placementRect[0], m_placementRect[1], m_placementRect[2], m_placementRect[3]};
    options->m_pictureInt = m_opacity;
    options->m_pictureValues[0] = m_offsetX;
    options->m_pictureValues[1] = m_offsetY;
    options->m_pictureValues[2] = m_scaleX;
    options->m_pictureValues[3] = m_scaleY;
    std::copy(m_pictureFlags.begin(), m_pictureFlags.end(), std::begin(options->m_pictureFlags));
}

// Builds the drawing overlay as a bitmap scaled against the grid picture. The placement
// rectangle's size relative to the whole grid's span gives the bitmap's size in grid pixels, and
// the fractional position gives its top-left corner.
void CPageScanProbes::RenderOverlayBitmap(bool force) {
    COverlayControl* control = FindOverlayControl();
    if (control == nullptr || control->GetSourceKind() != COverlayControl::kPcbDrawing ||
        m_drawList.IsEmpty() || m_gridImage.isNull()) {
        return;
    }
    const auto [left, top, right, bottom] = m_placementRect;
    // Widened to 64 bits so subtracting the corners cannot overflow, and made absolute so swapped
    // corners give the same size.
    int64_t across = std::llabs(static_cast<int64_t>(right) - left);
    // Rescales the width to what it would be on a 40-column grid. For example, 42 columns and a
    // width of 2100 give 2100 * 40 / 42 = 2000.
    if (kColumns != 40) {
        across = across * 40 / kColumns;
    }
    int64_t down = std::llabs(static_cast<int64_t>(bottom) - top);
    if (kRows != 32) {
        down = down * 32 / kRows;
    }
    const double spanAcross = static_cast<double>(kColumns == 42 ? kSpanAcross42 : kSpanAcrossOther);
    const double spanDown = static_cast<double>(kRows == 29 ? kSpanDown29 : kSpanDownOther);
    const QSize picture = m_gridImage.size();
    const double width = picture.width() * (static_cast<double>(across) / spanAcross);
    const double height = picture.height() * (static_cast<double>(down) / spanDown);
    // The position is a fraction of the picture: 0.25 on an 800-pixel-wide picture gives x = 200.
    const auto x = static_cast<int32_t>(picture.width() * static_cast<double>(m_positionX));
    const auto y = static_cast<int32_t>(picture.height() * static_cast<double>(m_positionY));
    // An empty placement, or one too large to hold, draws nothing.
    if (width < 1.0 || height < 1.0 || width > static_cast<double>(kLargestScale * picture.width()) ||
        height > static_cast<double>(kLargestScale * picture.height())) {
        m_overlayBitmap = QImage();
        m_overlayBitmapWidth = 0;
        m_overlayBitmapHeight = 0;
        m_overlayBitmapPlace = QRect();
        return;
    }
    // Truncated toward zero; both are at least 1 after the check above.
    const auto w = static_cast<int32_t>(width);
    const auto h = static_cast<int32_t>(height);
    // Set before the early return below, so a move that keeps the size still takes effect at the
    // next paint.
    m_overlayBitmapPlace = QRect(x, y, w, h);
    // Redraws only when forced, when the size changed, or when there is no bitmap yet.
    if (!force && w == m_overlayBitmapWidth && h == m_overlayBitmapHeight && !m_overlayBitmap.isNull()) {
        return;
    }
    m_overlayBitmapWidth = w;
    m_overlayBitmapHeight = h;
    // Counts real redraws only; skipped calls leave it unchanged.
    ++m_overlayRenderCount;
    QImage bitmap(w, h, QImage::Format_ARGB32);
    // The white background is turned transparent by ClearWhite afterwards.
    bitmap.fill(Qt::white);
    QPainter painter(&bitmap);
    painter.save();
    // The rectangle's first corner lands on the bitmap's top-left: swapped corners mirror it.
    painter.setWindow(QRect(left, top, right - left, bottom - top));
    painter.setViewport(QRect(0, 0, w, h));
    // A zero-width pen is cosmetic in Qt, so lines stay one pixel wide however far the window is
    // scaled.
    painter.setPen(QPen(Qt::black, 0));
    COverlayUtility::PaintDrawing(painter, m_drawList.Head());
    // The frame below is drawn in bitmap pixels because the window mapping has been restored away.
    painter.restore();
    painter.setPen(QPen(Qt::black, 0));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(QRect(0, 0, w - 1, h - 1));
    painter.end();
    ClearWhite(bitmap);
    m_overlayBitmap = std::move(bitmap);
}

// Draws a picture overlay at its fractional offset and size. For example, with an 800-by-600
// picture, offsets of 0.1 and 0.2 and scales of 0.5 and 0.5 give the rectangle (80, 120, 400,
// 300).
void CPageScanProbes::DrawOverlayPicture(QPainter& painter, const QSize& picture,
                                         const COverlayControl& control) const {
    QImage image = COverlayControlImage::GetImage(control);
    if (image.isNull()) {
        return;
    }
    // Only the remainder counts, so 5 turns act as 1 turn of 90 degrees.
    const int turns = m_pictureFlags[2] % 4;
    if (turns != 0) {
        image = image.transformed(QTransform().rotate(90.0 * turns));
    }
    const QRect place(static_cast<int>(picture.width() * static_cast<double>(m_offsetX)),
                      static_cast<int>(picture.height() * static_cast<double>(m_offsetY)),
                      static_cast<int>(picture.width() * static_cast<double>(m_scaleX)),
                      static_cast<int>(picture.height() * static_cast<double>(m_scaleY)));
    // A zero or negative scale draws nothing.
    if (place.width() <= 0 || place.height() <= 0) {
        return;
    }
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    // For example, an opacity of 40 paints the picture at 0.4.
    painter.setOpacity(static_cast<double>(std::clamp(m_opacity, 0, 100)) / 100.0);
    painter.drawImage(place, image);
    painter.restore();
}

// Pictures are drawn directly on each paint. Drawings use the bitmap that RenderOverlayBitmap
// prepared, at the place it last set.
void CPageScanProbes::DrawBoardOverlay(QPainter& painter, const QSize& picture) {
    COverlayControl* control = FindOverlayControl();
    if (control == nullptr) {
        return;
    }
    if (control->GetSourceKind() != COverlayControl::kPcbDrawing) {
        DrawOverlayPicture(painter, picture, *control);
        return;
    }
    if (m_drawList.IsEmpty()) {
        // Logged on each paint while the chosen drawing has no list.
        AddInformationMessage(0, kNoDrawingText);
        return;
    }
    if (!m_overlayBitmap.isNull()) {
        painter.drawImage(m_overlayBitmapPlace.topLeft(), m_overlayBitmap);
    }
}

void CPageScanProbes::wheelEvent(QWheelEvent* event) {
    COverlayControl* control = FindOverlayControl();
    const int delta = event->angleDelta().y();
    // Drawings and events with no vertical turn go to the base page unchanged.
    if (control == nullptr || control->GetSourceKind() == COverlayControl::kPcbDrawing || delta == 0) {
        CPropertyPage::wheelEvent(event);
        return;
    }
    // Each event moves the opacity by one step, whatever the size of the turn: a delta of 120 or
    // of 15 both raise it by 1.
    m_opacity = std::clamp(m_opacity + (delta > 0 ? 1 : -1), 0, 100);
    RenderGridOnly(true);
    update();
    event->accept();
}

int64_t CPageScanProbes::HandleMessage(Message& message) {
    switch (message.id) {
    case kPlacementChangedMessage:
        // A wParam of 1 forces a redraw even when the bitmap size is unchanged.
        RenderOverlayBitmap(message.wParam == 1);
        RenderGridOnly(false);
        update(GetGridRect());
        return 0;
    case kSelectOverlayPictureMessage:
        SelectOverlayInEditor(*this, static_cast<uint32_t>(message.wParam));
        return 0;
    default:
        return 0;
    }
}

// --- The overlay editor ---

bool CPageScanProbes::ReadOverlayPlacement(COverlayPlacement& placement) {
    // Reset first, so any field not set below keeps its default. Always succeeds.
    placement = COverlayPlacement();
    placement.m_overlayId = m_overlayId;
    placement.m_pictureLeft = m_offsetX;
    placement.m_pictureTop = m_offsetY;
    placement.m_pictureWidth = m_scaleX;
    placement.m_pictureHeight = m_scaleY;
    // Picture turns are given as 0 to 3.
    placement.m_pictureQuarterTurns = static_cast<int8_t>(m_pictureFlags[2] % 4);
    placement.m_opacity = m_opacity;
    placement.m_drawingQuarterTurns = static_cast<int8_t>(m_drawingQuarterTurns);
    placement.m_originX = m_positionX;
    placement.m_originY = m_positionY;
    placement.m_extentX1 = m_placementRect[0];
    placement.m_extentY1 = m_placementRect[1];
    placement.m_extentX2 = m_placementRect[2];
    placement.m_extentY2 = m_placementRect[3];
    return true;
}

// Takes the editor's placement for the given kind only; the other kind's fields stay as they were.
void CPageScanProbes::WriteOverlayPlacement(const COverlayPlacement& placement, bool drawing) {
    m_overlayId = placement.m_overlayId;
    if (drawing) {
        m_drawingQuarterTurns = static_cast<uint8_t>(placement.m_drawingQuarterTurns);
        m_positionX = placement.m_originX;
        m_positionY = placement.m_originY;
        m_placementRect = {placement.m_extentX1, placement.m_extentY1, placement.m_extentX2,
                           placement.m_extentY2};
        // The drawing itself comes with TakeOverlayDrawing; another drawing of the same size must not
        // keep the old bitmap.
        m_drawList.Clear();
        m_overlayBitmap = QImage();
        return;
    }
    // A picture placement also drops any drawing list and bitmap, so a drawing shown before is not
    // drawn again.
    m_drawList.Clear();
    m_overlayBitmap = QImage();
    m_offsetX = placement.m_pictureLeft;
    m_offsetY = placement.m_pictureTop;
    m_scaleX = placement.m_pictureWidth;
    m_scaleY = placement.m_pictureHeight;
    // The low two bits keep the turns within 0 to 3.
    m_pictureFlags[2] = static_cast<uint8_t>(placement.m_pictureQuarterTurns & 3);
    m_opacity = std::clamp(placement.m_opacity, 0, 100);
}

// The editor's opacity is not used: drawings are not made translucent here.
void CPageScanProbes::TakeOverlayDrawing(DrawList turned, int32_t /*opacity*/) {
    m_drawList = std::move(turned);
}

// Marks the page modified so the sheet's Apply saves the placement.
void CPageScanProbes::OnOverlayPlacementApplied() {
    // The placement is the page's until the sheet's Apply; the editor posts its notice
    // (OverlayMessage::kPlacementChanged).
    SetModified(true);
}

bool CPageScanProbes::IsOverlayCellMarked(int32_t row, int32_t column) const {
    // Out-of-grid cells count as unmarked, and the bounds are checked before the cell array is
    // indexed.
    return row >= 0 && row < kRows && column >= 0 && column < kColumns && m_cells[Index(row, column)].on != 0;
}

void CPageScanProbes::OpenOverlayEditor() {
    // An editor already open is raised rather than opened a second time.
    if (RaiseOverlayEditor(*this)) {
        return;
    }
    m_bOverlayEditorOpened = 1;
    OpenOverlayEditorOver(*this, *this, GetProject(), kEditorTitle);
}

void CPageScanProbes::CloseOverlayEditor() {
    DeleteOverlayEditor(*this);
}

} // namespace orv
