// The overlay editor's painting: the grid background, the labels, the picture, and the drawing
// rendered off the window thread at the placement's scale and turn.

#include "overlay/COverlayView.h"

#include "app/ArialFont.h"
#include "app/QtConversions.h"
#include "core/QScannerContext.h"
#include "core/QSpatialDisplayOptions.h"
#include "overlay/COverlayImport.h"
#include "overlay/COverlayUtility.h"
#include "overlay/COverlayViewOwner.h"
#include "overlay/COverlayWorkerProgress.h"
#include "platform/SaturatingCast.h"
#include "project/nodes/QNodeMediator.h"
#include "project/overlays/COverlayControl.h"
#include "project/workspace/TfrmMainApp.h"

#include <QFont>
#include <QFontMetrics>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QTransform>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <utility>

namespace orv {

namespace {

// Drawing units the grid spans: 40 x 32 cells, or 42 x 29.
constexpr int64_t kUnitsAcross40 = 3040;
// Used only when the grid has 42 columns; any other column count spans kUnitsAcross40.
constexpr int64_t kUnitsAcross42 = 2992;
// Used unless the grid has exactly 29 rows, which take kUnitsDown29.
constexpr int64_t kUnitsDown32 = 2434;
constexpr int64_t kUnitsDown29 = 2395;
// Rounds to the nearest whole number, then saturates into the int range.
int32_t Round(double value) {
    return SaturateInt(std::round(value));
}
// A frame of 1 pixel in one colour round the rectangle (both edges inside it).
void Frame(QPainter& painter, const QRect& rect, uint32_t colour) {
    // An empty or inverted rectangle draws nothing; the rectangle shrunk by one pixel puts the
    // right and bottom edges on its last column and row, so a 10 by 10 rectangle gets edges at 0
    // and 9.
    if (rect.width() < 1 || rect.height() < 1) {
        return;
    }
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    // Width 0 is a one-pixel cosmetic pen; antialiasing is off so the line stays on whole pixels.
    painter.setPen(QPen(ColorRefToQColor(colour), 0));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(rect.adjusted(0, 0, -1, -1));
    painter.restore();
}

} // namespace

// --- Grid background ---

void COverlayView::RenderGridBackground() {
    // There is nothing to render into until the background image has been given a size.
    if (m_background.isNull()) {
        return;
    }
    m_background.fill(Qt::white);
    QPainter painter(&m_background);
    // edge(i) is the pixel where cell i starts, so each cell spans edge(i+1) - edge(i): with a
    // fractional scale, cells differ by a pixel but tile without gaps.
    auto edge = [this](int32_t index) { return SaturateInt(static_cast<double>(index) * m_fScale); };
    const QColor band = ColorRefToQColor(kBandColour);
    // Every fifth row and every fifth column, starting at 0, gets a band across the whole area.
    for (int32_t row = 0; row < m_nRows; row += 5) {
        painter.fillRect(QRect(0, edge(row), m_nAreaWidth, edge(row + 1) - edge(row)), band);
    }
    for (int32_t column = 0; column < m_nColumns; column += 5) {
        painter.fillRect(QRect(edge(column), 0, edge(column + 1) - edge(column), m_nAreaHeight), band);
    }
    if (m_pOwner != nullptr) {
        // A spatial view paints its heat map straight into the image, so this painter is ended
        // first and begun again afterwards, because a device takes one active painter at a time.
        if (m_pOwner->GetOverlayOwnerKind() == COverlayViewOwner::Kind::SpatialView) {
            painter.end();
            m_pOwner->DrawOverlayHeatMap(m_background, QPoint(0, 0), m_fScale, m_nRows, m_nColumns);
            painter.begin(&m_background);
        } else {
            const QColor green = QColor::fromRgba(kMarkedCellArgb);
            // Other owners are asked about every cell, row by column, and each marked cell is
            // filled green over the bands.
            for (int32_t row = 0; row < m_nRows; ++row) {
                for (int32_t column = 0; column < m_nColumns; ++column) {
                    if (m_pOwner->IsOverlayCellMarked(row, column)) {
                        painter.fillRect(QRect(edge(column), edge(row), edge(column + 1) - edge(column),
                                               edge(row + 1) - edge(row)),
                                         green);
                    }
                }
            }
        }
    }
    // The grid lines go over the bands and marks; the <= draws the closing line, so 32 rows get 33
    // lines.
    painter.setPen(QPen(ColorRefToQColor(kGridLineColour), 0));
    for (int32_t row = 0; row <= m_nRows; ++row) {
        painter.drawLine(0, edge(row), m_nAreaWidth - 1, edge(row));
    }
    for (int32_t column = 0; column <= m_nColumns; ++column) {
        painter.drawLine(edge(column), 0, edge(column), m_nAreaHeight - 1);
    }
    // The border goes last, so it lies on top of the outer grid lines.
    Frame(painter, QRect(0, 0, m_nAreaWidth, m_nAreaHeight), kBorderColour);
}

// --- Painting ---

void COverlayView::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    OnDraw(painter, event->rect());
}

void COverlayView::OnDraw(QPainter& painter, const QRect& exposed) {
    if (!m_bInitialised) {
        return;
    }
    // The margins and labels are repainted only when the exposed region reaches outside the area;
    // a repaint wholly inside the area redraws just the working image and the overlay.
    if (!m_areaRect.contains(exposed)) {
        painter.fillRect(exposed, palette().window());
        DrawLabels(painter);
    }
    if (!m_working.isNull()) {
        painter.drawImage(m_areaRect.topLeft(), m_working);
    }
    COverlayControl* control = FindSelectedControl();
    // An overlay is drawn only for a selected control, and only over a working image.
    if (control == nullptr || m_working.isNull()) {
        return;
    }
    // PCB drawings go through the scaled rendering; every other source kind is drawn as a picture.
    if (control->GetSourceKind() == COverlayControl::kPcbDrawing) {
        DrawDrawing(painter, *control);
    } else {
        DrawPicture(painter);
    }
}

void COverlayView::DrawLabels(QPainter& painter) {
    // Rebuilt on each paint, holding each label's text and top-left point.
    m_drawnLabels.clear();
    const QFont font = ArialFont(15);
    painter.save();
    painter.setFont(font);
    painter.setPen(Qt::red);
    painter.setBackgroundMode(Qt::OpaqueMode);
    painter.setBackground(ColorRefToQColor(kLabelBackground));
    const int ascent = QFontMetrics(font).ascent();
    bool lettered = false;
    if (m_pProject != nullptr) {
        if (QNodeMediator* preferences = m_pProject->GetPreferencesMediator()) {
            const QSpatialDisplayOptions* display = preferences->GetSpatialDisplayOptions();
            lettered = display != nullptr && display->UsesScannerLabels();
        }
    }
    auto draw = [&](const std::string& text, int x, int y) {
        painter.drawText(QPoint(x, y + ascent), QString::fromStdString(text));
        m_drawnLabels.push_back({text, QPoint(x, y)});
    };
    const QScannerContext& context = GetScannerContext();
    // Column labels go every fifth column, above and below the area; at scale 20, column 10 lands
    // at x = 200 + 31 = 231, while columns below 10 use 33.
    for (int32_t column = 0; column < m_nColumns; column += 5) {
        std::string text = std::to_string(column);
        // A scanner label replaces the number only when the context has one for that column.
        if (lettered && column < context.GetColumnLabelCount()) {
            text = context.GetColumnLabel(column).m_text;
        }
        const int x = SaturateInt(static_cast<double>(column) * m_fScale) + (column >= 10 ? 31 : 33);
        draw(text, x, 7);
        draw(text, x, kTopMargin + m_nAreaHeight + 7);
    }
    for (int32_t row = 0; row < m_nRows; row += 5) {
        // Lettered rows count from 1, others from 0: row 5 shows "6" or "5".
        const std::string text = std::to_string(lettered ? row + 1 : row);
        const int y = SaturateInt(static_cast<double>(row) * m_fScale) + 31;
        draw(text, 7, y);
        draw(text, kLeftMargin + m_nAreaWidth + 7, y);
    }
    painter.restore();
}

void COverlayView::DrawDrawing(QPainter& painter, COverlayControl& /*control*/) {
    // A drawing keeps the size of its extent: Ctrl and Shift arrows have nothing to resize.
    m_nResizeX = m_nResizeY = 0;
    // The extent's size is taken as an absolute value, so swapped corners still give a positive
    // size.
    const int64_t extentWidth =
        std::llabs(static_cast<int64_t>(m_placement.m_extentX2) - m_placement.m_extentX1);
    const int64_t extentHeight =
        std::llabs(static_cast<int64_t>(m_placement.m_extentY2) - m_placement.m_extentY1);
    const int64_t across = m_nColumns == 42 ? kUnitsAcross42 : kUnitsAcross40;
    const int64_t down = m_nRows == 29 ? kUnitsDown29 : kUnitsDown32;
    // The drawing's share is scaled to the 40 by 32 reference: with 42 columns, an extent 1000
    // wide and an area 840 wide, shareX = 952 and the width is 840 * 952 / 2992 = 267.
    const int64_t shareX = m_nColumns == 40 ? extentWidth : extentWidth * 40 / m_nColumns;
    const int64_t shareY = m_nRows == 32 ? extentHeight : extentHeight * 32 / m_nRows;
    m_nDrawingWidth = static_cast<int64_t>(m_nAreaWidth) * shareX / across;
    m_nDrawingHeight = static_cast<int64_t>(m_nAreaHeight) * shareY / down;
    if (!m_drawing.IsEmpty() && m_nAreaWidth > 0 && m_nAreaHeight > 0) {
        // A drawing flat in one axis (one straight track) or smaller than a pixel is still a line.
        m_nDrawingWidth = std::max<int64_t>(m_nDrawingWidth, 1);
        m_nDrawingHeight = std::max<int64_t>(m_nDrawingHeight, 1);
    }

    // Fractions written from whole pixels give those pixels back: a move there and back again
    // returns to the same place.
    double originX = Round(static_cast<double>(m_placement.m_originX) * m_nAreaWidth) + kLeftMargin;
    double originY = Round(static_cast<double>(m_placement.m_originY) * m_nAreaHeight) + kTopMargin;
    // A pending arrow-key move shifts the origin in pixels, is written back as a fraction of the
    // area, and is cleared so it applies once.
    if (m_nMoveX != 0 || m_nMoveY != 0) {
        originX += m_nMoveX;
        originY += m_nMoveY;
        m_nMoveX = m_nMoveY = 0;
        if (m_nAreaWidth > 0 && m_nAreaHeight > 0) {
            m_placement.m_originX = static_cast<float>((originX - kLeftMargin) / m_nAreaWidth);
            m_placement.m_originY = static_cast<float>((originY - kTopMargin) / m_nAreaHeight);
        }
    }
    m_drawingOrigin = QPoint(SaturateInt(originX), SaturateInt(originY));
    // With nothing to show, the picture rectangle is emptied and nothing is rendered.
    if (m_nDrawingWidth <= 0 || m_nDrawingHeight <= 0 || m_drawing.IsEmpty()) {
        m_pictureRect = QRect();
        return;
    }
    // Only the part over the area is ever rendered.
    const int64_t left = std::max<int64_t>(m_drawingOrigin.x(), m_areaRect.left());
    const int64_t top = std::max<int64_t>(m_drawingOrigin.y(), m_areaRect.top());
    const int64_t right =
        std::min<int64_t>(m_drawingOrigin.x() + m_nDrawingWidth, m_areaRect.left() + m_nAreaWidth);
    const int64_t bottom =
        std::min<int64_t>(m_drawingOrigin.y() + m_nDrawingHeight, m_areaRect.top() + m_nAreaHeight);
    // The rectangle keeps the drawing's full size, capped at INT32_MAX / 2 so its right and bottom
    // stay within int.
    m_pictureRect = QRect(m_drawingOrigin.x(), m_drawingOrigin.y(),
                          static_cast<int>(std::min<int64_t>(m_nDrawingWidth, INT32_MAX / 2)),
                          static_cast<int>(std::min<int64_t>(m_nDrawingHeight, INT32_MAX / 2)));
    // A drawing lying wholly outside the area keeps its rectangle but renders nothing.
    if (right <= left || bottom <= top) {
        return;
    }
    // The visible piece in drawing-bitmap coordinates: an origin at x 20 over an area starting at
    // 40 gives a part starting at 20.
    const QRect part(static_cast<int>(left - m_drawingOrigin.x()),
                     static_cast<int>(top - m_drawingOrigin.y()), static_cast<int>(right - left),
                     static_cast<int>(bottom - top));
    // Size, extent, visible part and drawing generation make the key; a change in any of them
    // renders again.
    RenderKey wanted;
    wanted.m_width = m_nDrawingWidth;
    wanted.m_height = m_nDrawingHeight;
    wanted.m_extent[0] = m_placement.m_extentX1;
    wanted.m_extent[1] = m_placement.m_extentY1;
    wanted.m_extent[2] = m_placement.m_extentX2;
    wanted.m_extent[3] = m_placement.m_extentY2;
    wanted.m_part = part;
    wanted.m_drawing = m_nDrawingGeneration;
    if (!(wanted == m_renderedKey) || m_drawingImage.isNull()) {
        // Drawings up to kOffThreadPrimitives render here in the paint; larger ones are deferred
        // to a worker.
        if (m_nTurnedPrimitives <= kOffThreadPrimitives) {
            ++m_nDrawingRenders;
            m_drawingImage = RenderDrawing(GetTurnedDrawing(), wanted, {});
            m_renderedKey = wanted;
        } else {
            // Shown once it is done; until then the grid shows through.
            if (!m_bRenderPending && !(m_bRenderCancelled && wanted.SamePicture(m_cancelledKey))) {
                m_bRenderPending = true;
                m_pendingKey = wanted;
                // A zero timer runs the render after this paint returns, outside the paint event.
                QTimer::singleShot(0, this, [this] { RenderOffThread(); });
            }
            return;
        }
    }
    // The rendered part is placed at the clipped top-left.
    painter.drawImage(QPoint(static_cast<int>(left), static_cast<int>(top)), m_drawingImage);
}

bool COverlayView::RenderKey::SamePicture(const RenderKey& other) const {
    // Compares everything except m_part, so only the picture itself is matched.
    return m_width == other.m_width && m_height == other.m_height && m_drawing == other.m_drawing &&
           std::equal(std::begin(m_extent), std::end(m_extent), std::begin(other.m_extent));
}

void COverlayView::SetDrawing(const DrawRecordView& drawing, int32_t quarterTurns) {
    // Turns leave the count as it is: a turn of the same drawing is not counted again on this thread.
    if (drawing.GetRecords() != m_drawing.GetRecords()) {
        m_nTurnedPrimitives = CountPaintedPrimitives(drawing);
        m_drawing = drawing;
    }
    m_nDrawingTurns = quarterTurns;
    DrawingChanged();
}

void COverlayView::RenderOffThread() {
    const RenderKey key = m_pendingKey;
    // A generation that moved on means the pending key is stale.
    if (key.m_drawing != m_nDrawingGeneration) {
        // The drawing changed before its rendering began: the next paint asks for the new one.
        m_bRenderPending = false;
        update();
        return;
    }
    // The worker's own copy: walking the records fills the copy's slot.
    const DrawRecordView drawing = GetTurnedDrawing();
    // At least 1, so the progress division never divides by zero.
    const uint64_t total = std::max<uint64_t>(m_nTurnedPrimitives, 1);
    std::atomic<bool> cancel{false};
    std::atomic<uint64_t> painted{0};
    QImage rendered;
    const QPointer<COverlayView> alive(this);
    bool cancelled = false;
    try {
        // Blocks while the worker renders and events are pumped; the cancel flag and the painted
        // counter reach RenderDrawing through the PaintControl.
        cancelled = COverlayWorkerProgress::Run(
            cancel,
            [&] {
                rendered = RenderDrawing(drawing, key, {&cancel, &painted});
            },
            [&] {
                // The painted count is capped at the total and scaled to kSteps: 500 of 2000
                // primitives gives a quarter of kSteps.
                return static_cast<int>(std::min(painted.load(), total) * COverlayWorkerProgress::kSteps /
                                        total);
            },
            kRenderProgressText, COverlayImport::kCaption, this);
    } catch (...) {
        cancelled = true; // the worker could not be started; painting failures are reported by the painter
    }
    // The view can be deleted during the events that Run pumps.
    if (alive.isNull()) {
        return;
    }
    m_bRenderPending = false;
    // The cancelled key is remembered so that DrawDrawing does not ask again for the same picture;
    // a null image counts as cancelled.
    if (cancelled || rendered.isNull()) {
        m_bRenderCancelled = true;
        m_cancelledKey = key;
    } else {
        ++m_nDrawingRenders;
        m_drawingImage = std::move(rendered);
        m_renderedKey = key;
    }
    // Either way, a repaint shows the result or the grid.
    update();
}

QImage COverlayView::RenderDrawing(const DrawRecordView& drawing, const RenderKey& key,
                                   const COverlayUtility::PaintControl& control) {
    const QRect& part = key.m_part;
    // The bitmap is only the size of the visible part; the translation makes the part's top-left
    // the bitmap's origin.
    QImage image(part.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.translate(-part.left(), -part.top());
    const double spanX = static_cast<double>(key.m_extent[2]) - key.m_extent[0];
    const double spanY = static_cast<double>(key.m_extent[3]) - key.m_extent[1];
    {
        // The extent's first corner lands on the bitmap's top-left, its second on the bottom-right:
        // swapped corners mirror the drawing. An axis the drawing is flat in keeps one unit a pixel.
        painter.save();
        QTransform mapping;
        // The translation applies first, then the scale: an extent from 0 to 1000 drawn 250 wide
        // maps x to (x - 0) * 0.25.
        mapping.scale(spanX != 0.0 ? static_cast<double>(key.m_width) / spanX : 1.0,
                      spanY != 0.0 ? static_cast<double>(key.m_height) / spanY : 1.0);
        mapping.translate(-static_cast<double>(key.m_extent[0]), -static_cast<double>(key.m_extent[1]));
        painter.setTransform(mapping, true);
        painter.setPen(QPen(Qt::black, 0));
        // A failed or stopped paint returns a null image, which RenderOffThread treats as
        // cancelled.
        if (!COverlayUtility::PaintDrawing(painter, drawing, control)) {
            return {};
        }
        painter.restore();
    }
    const QRect whole(0, 0, static_cast<int>(std::min<int64_t>(key.m_width, INT32_MAX / 2)),
                      static_cast<int>(std::min<int64_t>(key.m_height, INT32_MAX / 2)));
    // Black frame round the drawing's full size, in the part's shifted coordinates, so only the
    // edges that fall inside the part appear.
    Frame(painter, whole, 0x000000);
    painter.end();
    // White is made transparent so the grid shows through the drawing.
    COverlayUtility::MakeWhiteTransparent(image);
    return image;
}

void COverlayView::DrawPicture(QPainter& painter) {
    const double areaWidth = m_nAreaWidth;
    const double areaHeight = m_nAreaHeight;
    // Pixels are worked out from the stored fractions only when the placement is marked dirty;
    // otherwise the pixel rectangle is kept.
    if (m_bPlacementDirty) {
        m_pictureRect = QRect(Round(m_placement.m_pictureLeft * areaWidth) + kLeftMargin,
                              Round(m_placement.m_pictureTop * areaHeight) + kTopMargin,
                              Round(m_placement.m_pictureWidth * areaWidth),
                              Round(m_placement.m_pictureHeight * areaHeight));
        m_bPlacementDirty = false;
    }
    // Moves and resizes are in pixels; neither side can shrink below 1.
    if (m_nMoveX != 0 || m_nMoveY != 0 || m_nResizeX != 0 || m_nResizeY != 0) {
        m_pictureRect.translate(m_nMoveX, m_nMoveY);
        m_pictureRect.setWidth(std::max(m_pictureRect.width() + m_nResizeX, 1));
        m_pictureRect.setHeight(std::max(m_pictureRect.height() + m_nResizeY, 1));
        m_nMoveX = m_nMoveY = m_nResizeX = m_nResizeY = 0;
        if (areaWidth > 0 && areaHeight > 0) {
            // The new rectangle is written back as fractions of the area.
            m_placement.m_pictureLeft = static_cast<float>((m_pictureRect.left() - kLeftMargin) / areaWidth);
            m_placement.m_pictureTop = static_cast<float>((m_pictureRect.top() - kTopMargin) / areaHeight);
            m_placement.m_pictureWidth = static_cast<float>(m_pictureRect.width() / areaWidth);
            m_placement.m_pictureHeight = static_cast<float>(m_pictureRect.height() / areaHeight);
        }
    }
    painter.save();
    painter.setClipRect(m_areaRect);
    if (!m_picture.isNull() && m_pictureRect.isValid()) {
        const int32_t opacity = std::clamp(m_placement.m_opacity, 0, 100);
        // An opacity of 50 gives alpha 127 (127.5 truncated), so the painter opacity is 127/255.
        const int alpha = static_cast<int>(static_cast<double>(opacity) / 100.0 * 255.0);
        painter.setOpacity(alpha / 255.0);
        painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
        painter.drawImage(m_pictureRect, m_picture);
        painter.setOpacity(1.0);
    }
    // bottomRight is the last pixel inside, so the handle square ends exactly at the picture's
    // corner.
    const QPoint corner = m_pictureRect.bottomRight() + QPoint(1, 1);
    m_handleRect = QRect(corner - QPoint(kHandleSize, kHandleSize), QSize(kHandleSize, kHandleSize));
    // Three nested squares, inset by 2 and by 4 pixels.
    painter.fillRect(m_handleRect, ColorRefToQColor(0x0000FF));
    painter.fillRect(m_handleRect.adjusted(2, 2, -2, -2), ColorRefToQColor(0x00FF00));
    painter.fillRect(m_handleRect.adjusted(4, 4, -4, -4), ColorRefToQColor(0xFF7D00));
    painter.restore();
}

} // namespace orv
