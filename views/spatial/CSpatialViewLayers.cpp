// The layers laid over the heat map: the board drawing's layer, the board picture, the camera frame,
// and the texture layer the 3D view takes them from.

#include "core/CheckedProduct.h"
#include "core/QOverlayOptions.h"
#include "core/QSpatialDisplayOptions.h"
#include "overlay/COverlayControlImage.h"
#include "overlay/COverlayUtility.h"
#include "overlay/camera/CProbeVideoPreview.h"
#include "project/nodes/QNodeMediator.h"
#include "project/overlays/COverlayControl.h"
#include "project/overlays/QOverlayControlList.h"
#include "scandata/display/CSpatialScanData.h"
#include "views/spatial/CSpatialView.h"
#include "views/spatial/SpatialOverlayFields.h"
#include "views/spectral/SpectralPainting.h"

#include <QPainter>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

namespace orv {

namespace {

// Layers are made no larger than this on a side: beyond it the image could not be drawn anyway.
constexpr int32_t kLayerSideLimit = 32767;
// Texture side for OpenGL before 2.0 (power-of-two textures only).
constexpr int32_t kOldTextureSide = 512;
// The pen colour, as a QRgb, of the frame drawn round a board picture whose opacity is below
// kFaintPictureOpacity, so that a nearly invisible picture still shows where it lies.
constexpr uint32_t kFaintPictureFrame = 0xA0A0A0;
// Opacity percent under which that frame is drawn: an opacity of 14 gets a frame, while 15 does
// not.
constexpr int32_t kFaintPictureOpacity = 15;
// Alpha of the camera preview on the back buffer: 50 * 255 = 12750, which integer-divided by 100
// gives 127. It goes into the top byte of the tint passed to DrawPreview.
constexpr int32_t kTrackingAlpha = 50 * 255 / 100;
// Stored fractions and offsets beyond this are not a placement: the overlay stays undrawn rather
// than reaching an integer conversion.
constexpr double kPlacementLimit = 1.0e6;

// True only for finite values within plus or minus kPlacementLimit. Every origin and extent is
// tested with this before SaturateInt turns it into pixels.
bool Usable(double value) {
    return std::isfinite(value) && std::fabs(value) <= kPlacementLimit;
}

using spectral_painting::SaturateInt;

// A white-filled image of the size, null when the size cannot be made.
QImage WhiteImage(int32_t width, int32_t height) {
    // The checked product of width, height and 4 bytes per RGB32 pixel lets a size whose byte
    // count overflows return a null image. Zero, negative or over-limit sides also give a null
    // image, which every caller tests before painting.
    uint64_t bytes = 0;
    if (width <= 0 || height <= 0 || width > kLayerSideLimit || height > kLayerSideLimit ||
        !CheckedProduct({static_cast<uint64_t>(width), static_cast<uint64_t>(height), 4U}, bytes)) {
        return {};
    }
    // If Qt cannot allocate the image, it comes back null, and the fill is skipped.
    QImage image(width, height, QImage::Format_RGB32);
    if (!image.isNull()) {
        image.fill(Qt::white);
    }
    return image;
}

// The part of the image with its white pixels see-through (a copy with white as the transparent
// colour).
QImage WhiteTransparent(const QImage& image, const QRect& part) {
    // Converting to ARGB32 gives each pixel an alpha byte, so a zeroed pixel is fully transparent.
    // Working on a copy leaves the layer itself white for later draws.
    QImage copy = image.copy(part).convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < copy.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(copy.scanLine(y));
        for (int x = 0; x < copy.width(); ++x) {
            // Only the colour bits are compared, so any pixel whose red, green and blue are all
            // 255 becomes transparent whatever its alpha: 0xFFFFFFFF becomes 0, while 0xFFFEFFFF
            // stays.
            if ((line[x] & 0xFFFFFFU) == 0xFFFFFFU) {
                line[x] = 0;
            }
        }
    }
    return copy;
}

// Grid pixels of a count of cells, in the map's own single precision (so that layers, zoom window
// and map agree to the pixel).
float Span(int32_t count, float cell) {
    // For example, 3 cells of 12.5 give 37.5. Multiplying in float matches the sizes computed for
    // the layer and the zoom width, so their rounded edges fall on the same pixels.
    return static_cast<float>(count) * cell;
}

// Clamps the percent to 0..100 before scaling, so 150 gives 255 and -5 gives 0. An opacity of 50
// gives 127.5 before SaturateInt converts it.
int32_t PictureAlpha(int32_t opacity) {
    const int32_t percent = std::clamp(opacity, 0, 100);
    return SaturateInt(static_cast<double>(percent) / 100.0 * 255.0);
}

} // namespace

// Linear search of the control list by overlay ID. It skips null entries, returns the first match,
// and returns null when there is no list or no match. The pointer stays owned by the list's
// unique_ptr.
const COverlayControl* CSpatialView::FindOverlayControl(uint32_t id) const {
    if (m_pOverlayControls == nullptr) {
        return nullptr;
    }
    for (const std::unique_ptr<COverlayControl>& control : m_pOverlayControls->GetControls()) {
        if (control != nullptr && control->GetOverlayId() == id) {
            return control.get();
        }
    }
    return nullptr;
}

// Stores an origin together with the cell size it was measured at. The next DrawOverlayLayer, or
// the picture case of ComposeLayers, uses it once in place of the stored fractions if the cell
// size still matches, and then clears the flag.
void CSpatialView::CachePlacement(float x, float y) {
    m_bPlacementCached = 1;
    m_fCachedOriginX = x;
    m_fCachedOriginY = y;
    m_fCachedCellSize = m_fCellSize;
}

// Drops the old layer first, so a failed build leaves a null layer rather than a stale one. It
// records the cell size the layer is built at, because ComposeLayers cuts and scales the layer by
// it.
void CSpatialView::CreateOverlayLayer() {
    ++m_nOverlayBuildCount;
    const double s = m_fCellSize;
    m_fLayerCellSize = m_fCellSize;
    m_overlayLayer = QImage();
    // A NaN, infinite or huge cell size leaves the layer null, and DrawOverlayLayer and
    // ComposeLayers then return early.
    if (!Usable(s)) {
        return;
    }
    // Sizes in the map's own single precision, so that the layer and the map agree to the pixel.
    m_overlayLayer = WhiteImage(SaturateInt(static_cast<float>(m_nColumnCount) * m_fCellSize),
                                SaturateInt(static_cast<float>(m_nRowCount) * m_fCellSize));
}

// A size WhiteImage refuses leaves the texture layer null, which each caller checks before
// painting.
void CSpatialView::CreateTextureLayer(int32_t width, int32_t height) {
    m_textureLayer = WhiteImage(width, height);
}

// Paints the board drawing into the white layer. The control's window rectangle is mapped onto a
// viewport that starts at the board origin and is sized by the scan area's fraction of the grid,
// and the viewport is then framed. Pictures are skipped, as ComposeLayers draws them itself.
void CSpatialView::DrawOverlayLayer() {
    CScanData* scan = m_pScanData;
    if (m_overlayLayer.isNull() || scan == nullptr) {
        return;
    }
    const SpatialOverlayFields fields = SpatialOverlayFields::Read(
        *scan, m_pMediator != nullptr ? m_pMediator->GetOverlayOptions() : nullptr);
    if (fields.m_picture || FindOverlayControl(fields.m_overlayId) == nullptr) {
        return;
    }
    const CScanAreaRecord& area = scan->GetScanArea();
    // Layer size in pixels: 40 columns at 12.5 give w = 500, and with m_boardX 0.1 the origin lies
    // at 50.
    const double w = m_overlayLayer.width();
    const double h = m_overlayLayer.height();
    const double fx = CSpatialScanData::AreaWidthFraction(area, static_cast<uint16_t>(m_nColumnCount));
    const double fy = CSpatialScanData::AreaHeightFraction(area, static_cast<uint16_t>(m_nRowCount));
    double originX = w * fields.m_boardX;
    double originY = h * fields.m_boardY;
    if (m_bPlacementCached != 0) {
        // An origin cached at another cell size is in other pixels: the stored one serves.
        if (m_fCachedCellSize == m_fCellSize) {
            originX = m_fCachedOriginX;
            originY = m_fCachedOriginY;
        }
        // The cache serves one draw only; after it, the stored fractions place the board again.
        m_bPlacementCached = 0;
    }
    // The board extent is the layer size times the area fraction: fx 0.5 on w 500 gives 250
    // pixels.
    if (!Usable(originX) || !Usable(originY) || !Usable(w * fx) || !Usable(h * fy)) {
        return;
    }
    // The origin just drawn at is written back to the cache fields, although the flag stays off
    // until CachePlacement sets it.
    m_fCachedOriginX = static_cast<float>(originX);
    m_fCachedOriginY = static_cast<float>(originY);
    const QRect viewport(SaturateInt(originX), SaturateInt(originY), SaturateInt(w * fx),
                         SaturateInt(h * fy));

    QPainter painter(&m_overlayLayer);
    // Computed in 64 bits, so right minus left cannot overflow for extreme ints. The extent is
    // then bounded before being narrowed to int for setWindow.
    const int64_t windowWidth = static_cast<int64_t>(fields.m_rectRight) - fields.m_rectLeft;
    const int64_t windowHeight = static_cast<int64_t>(fields.m_rectBottom) - fields.m_rectTop;
    // A window without extent maps nothing anywhere; it is only the board frame then.
    if (windowWidth != 0 && windowHeight != 0 && std::llabs(windowWidth) <= kLayerSideLimit * 1000LL &&
        std::llabs(windowHeight) <= kLayerSideLimit * 1000LL && m_overlayDrawLists) {
        // Saving and restoring keeps the window-to-viewport mapping away from the frame below,
        // which is drawn in plain layer pixels.
        painter.save();
        painter.setWindow(fields.m_rectLeft, fields.m_rectTop, static_cast<int>(windowWidth),
                          static_cast<int>(windowHeight));
        painter.setViewport(viewport);
        // m_overlayDrawLists is a callable, tested as non-empty above, that yields the draw list
        // for this overlay ID and rotation.
        COverlayUtility::PaintDrawList(painter, m_overlayDrawLists(fields.m_overlayId, fields.m_rotation));
        painter.restore();
    }
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(Qt::black, 1));
    // As a rectangle from the origin to origin + extent, right and bottom edges excluded.
    painter.drawRect(viewport.x(), viewport.y(), viewport.width() - 1, viewport.height() - 1);
}

// Rebuilds only when a rebuild is flagged, the cell size differs from the last build, or the
// scan's overlay fields report a change, and returns true only then. Clearing the change flag
// after drawing makes the next unchanged call skip.
bool CSpatialView::PrepareOverlay() {
    CScanData* scan = m_pScanData;
    const QSpatialDisplayOptions* options = NodeOptions();
    if (scan == nullptr || options == nullptr || !options->ShowsOverlay()) {
        return false;
    }
    QOverlayOptions* overlay = m_pMediator != nullptr ? m_pMediator->GetOverlayOptions() : nullptr;
    const SpatialOverlayFields fields = SpatialOverlayFields::Read(*scan, overlay);
    if (FindOverlayControl(fields.m_overlayId) == nullptr) {
        return false;
    }
    // Zooming from a cell size of 10 to 12, for example, leaves m_fOverlayCellSize behind and
    // forces a rebuild.
    if (m_bRebuild == 0 && m_fCellSize == m_fOverlayCellSize && !fields.m_changed) {
        return false;
    }
    CreateOverlayLayer();
    DrawOverlayLayer();
    m_fOverlayCellSize = m_fCellSize;
    SpatialOverlayFields::ClearChanged(*scan, overlay);
    return true;
}

// ID and rotation are recorded before loading. A failed load therefore leaves m_picture null, and
// because reuse needs a non-null picture, the next call with the same ID and rotation tries again.
bool CSpatialView::LoadPicture(const COverlayControl& control, uint32_t id, int32_t rotation, int32_t turns) {
    if (!m_picture.isNull() && id == m_nPictureId && rotation == m_nPictureRotation) {
        return true;
    }
    ++m_nPictureLoadCount;
    m_picture = QImage();
    m_nPictureId = id;
    m_nPictureRotation = rotation;
    QImage image = COverlayControlImage::GetImage(control);
    if (image.isNull()) {
        return false;
    }
    if (turns != 0) {
        // Three turns rotate by 270 degrees. Any odd count swaps the image's width and height.
        image = image.transformed(QTransform().rotate(90.0 * turns));
    }
    // Laid on white: what the picture leaves transparent shows as the board's background.
    QImage onWhite(image.size(), QImage::Format_RGB32);
    if (onWhite.isNull()) {
        return false;
    }
    onWhite.fill(Qt::white);
    QPainter painter(&onWhite);
    painter.drawImage(0, 0, image);
    painter.end();
    m_picture = onWhite;
    return true;
}

// Draws the overlay for the current zoom window, either into the texture layer for the 3D view or
// onto the back buffer at the map origin. The cases are taken in order: a probe video track
// (camera preview), the board drawing layer, and then the board picture.
void CSpatialView::ComposeLayers(bool toTexture) {
    CScanData* scan = m_pScanData;
    const QSpatialDisplayOptions* options = NodeOptions();
    QOverlayOptions* overlay = m_pMediator != nullptr ? m_pMediator->GetOverlayOptions() : nullptr;
    if (!toTexture) {
        // Where the overlay lies on the map as drawn now; none until this draw places it (the wheel
        // acts over it).
        m_rcPicture = QRect();
    }
    const double s = m_fCellSize;
    // A zero, negative or unusable cell size, or an empty grid, draws nothing and leaves
    // m_rcPicture empty.
    if (!Usable(s) || !(s > 0.0) || m_nColumnCount <= 0 || m_nRowCount <= 0) {
        return;
    }
    const bool blend = options != nullptr && options->BlendsOverlay();
    // The zoom window in grid pixels at the current cell size.
    const QRectF zoom(Span(m_nZoomFirstColumn, m_fCellSize), Span(m_nZoomFirstRow, m_fCellSize),
                      Span(m_nShownColumns, m_fCellSize), Span(m_nShownRows, m_fCellSize));
    // For example, 20 shown columns at 12.5 give a zoom width of 250.
    const int32_t zoomWidth = SaturateInt(static_cast<float>(m_nShownColumns) * m_fCellSize);
    const int32_t zoomHeight = SaturateInt(static_cast<float>(m_nShownRows) * m_fCellSize);
    // With no 3D view, version 2.0 is assumed, so texture layers are made at the zoom window's
    // size.
    const double glVersion = m_p3DView != nullptr ? m_p3DView->GetOpenGLVersion() : 2.0;
    const bool squareTexture = glVersion < 2.0;

    if (m_pMediator != nullptr && m_pMediator->HasProbeVideoTrack()) {
        if (scan != nullptr && blend) {
            const SpatialOverlayFields fields = SpatialOverlayFields::Read(*scan, overlay);
            // While blending, an opacity under 1 is stored back as 50 in the scan's overlay
            // fields. The preview itself is drawn with kTrackingAlpha.
            if (fields.m_opacity < 1) {
                SpatialOverlayFields::WriteOpacity(*scan, overlay, 50);
            }
        }
        // The tracker of the node's camera draws its own preview unless one was set on the view; the
        // track is pinned while it draws.
        const std::shared_ptr<CProbeVideoTrack> track = m_pMediator->GetProbeVideoTrack();
        CProbeVideoPreview* const preview =
            m_pProbePreview != nullptr ? m_pProbePreview : dynamic_cast<CProbeVideoPreview*>(track.get());
        if (preview == nullptr) {
            return;
        }
        ProbePreviewPlacement placement;
        InitProbePreviewPlacement(placement);
        const auto columns = static_cast<float>(m_nColumnCount);
        const auto rows = static_cast<float>(m_nRowCount);
        // Fractions of the grid that the zoom window covers: first column 10 of 40 gives sx 0.25,
        // and 20 shown columns give sw 0.5.
        const float sx = static_cast<float>(m_nZoomFirstColumn) / columns;
        const float sy = static_cast<float>(m_nZoomFirstRow) / rows;
        const float sw = static_cast<float>(m_nShownColumns) / columns;
        const float sh = static_cast<float>(m_nShownRows) / rows;
        if (toTexture) {
            CreateTextureLayer(zoomWidth, zoomHeight);
            if (m_textureLayer.isNull()) {
                return;
            }
            QPainter painter(&m_textureLayer);
            // In the texture, the preview fills the layer from 0,0 with an all-ones tint. On the
            // back buffer, it is placed at the map origin with alpha kTrackingAlpha.
            preview->DrawPreview(painter, placement, 0, 0, zoomWidth, zoomHeight, sx, sy, sw, sh,
                                 0xFFFFFFFFU);
        } else if (!m_backBuffer.isNull()) {
            QPainter painter(&m_backBuffer);
            preview->DrawPreview(painter, placement, m_nMapOriginX, m_nMapOriginY, zoomWidth, zoomHeight, sx,
                                 sy, sw, sh, (static_cast<uint32_t>(kTrackingAlpha) << 24) | 0xFFFFFFU);
        }
        return;
    }

    if (options == nullptr || !options->ShowsOverlay() || scan == nullptr) {
        return;
    }
    const SpatialOverlayFields fields = SpatialOverlayFields::Read(*scan, overlay);
    const COverlayControl* control = FindOverlayControl(fields.m_overlayId);
    if (control == nullptr) {
        return;
    }
    const QRectF mapArea(m_nMapOriginX, m_nMapOriginY, zoomWidth, zoomHeight);

    if (!fields.m_picture) {
        // The layer was built at m_fLayerCellSize, which may differ from the current cell size, so
        // the source rectangle is cut in layer pixels.
        if (m_overlayLayer.isNull() || !(m_fLayerCellSize > 0.0F)) {
            return;
        }
        const double layerCell = m_fLayerCellSize;
        // With a layer cell of 10, first column 5 and 20 shown columns, the source starts at x 50
        // and is 200 wide.
        const QRect source(SaturateInt(Span(m_nZoomFirstColumn, m_fLayerCellSize)),
                           SaturateInt(Span(m_nZoomFirstRow, m_fLayerCellSize)),
                           SaturateInt(Span(m_nShownColumns, m_fLayerCellSize)),
                           SaturateInt(Span(m_nShownRows, m_fLayerCellSize)));
        if (toTexture) {
            const QImage see = WhiteTransparent(m_overlayLayer, source);
            // Textures are made at kOldTextureSide on a side for OpenGL before 2.0. The zoom
            // window is staged at its own size, then scaled into the square layer with smooth
            // filtering.
            if (squareTexture) {
                QImage staging = WhiteImage(zoomWidth, zoomHeight);
                if (staging.isNull()) {
                    return;
                }
                QPainter stage(&staging);
                stage.drawImage(QRect(0, 0, zoomWidth, zoomHeight), see);
                stage.end();
                CreateTextureLayer(kOldTextureSide, kOldTextureSide);
                if (m_textureLayer.isNull()) {
                    return;
                }
                QPainter painter(&m_textureLayer);
                painter.setRenderHint(QPainter::SmoothPixmapTransform);
                painter.drawImage(QRect(0, 0, kOldTextureSide, kOldTextureSide), staging);
            } else {
                CreateTextureLayer(zoomWidth, zoomHeight);
                if (m_textureLayer.isNull()) {
                    return;
                }
                QPainter painter(&m_textureLayer);
                painter.drawImage(QRect(0, 0, zoomWidth, zoomHeight), see);
            }
            return;
        }
        if (m_backBuffer.isNull()) {
            return;
        }
        QPainter painter(&m_backBuffer);
        if (!blend) {
            // Without blending, the layer's cut is stretched over the whole map area, with white
            // see-through so the heat map shows between the lines.
            painter.drawImage(mapArea, WhiteTransparent(m_overlayLayer, source));
            return;
        }
        if (fields.m_opacity < 1) {
            SpatialOverlayFields::WriteOpacity(*scan, overlay, 50);
        }
        // Read before the write above takes effect, so a stored opacity under 1 reaches
        // BlendOpacity as it was.
        const int32_t alpha = PictureAlpha(fields.BlendOpacity());
        const CScanAreaRecord& area = scan->GetScanArea();
        const double w = m_overlayLayer.width();
        const double h = m_overlayLayer.height();
        const double boardX = w * fields.m_boardX;
        const double boardY = h * fields.m_boardY;
        const double boardWidth =
            w * CSpatialScanData::AreaWidthFraction(area, static_cast<uint16_t>(m_nColumnCount));
        const double boardHeight =
            h * CSpatialScanData::AreaHeightFraction(area, static_cast<uint16_t>(m_nRowCount));
        if (!Usable(boardX) || !Usable(boardY) || !Usable(boardWidth) || !Usable(boardHeight)) {
            return;
        }
        // The board rectangle is clipped to the zoom window's source, so only the visible part of
        // the board is blended.
        const QRect board =
            QRect(SaturateInt(boardX), SaturateInt(boardY), SaturateInt(boardWidth), SaturateInt(boardHeight))
                .intersected(source);
        // Set before the empty check, so once blending gets this far, the whole map area counts as
        // the picture even when no part of the board is visible. It is moved down by m_nTopMargin,
        // as in the picture case at the end.
        m_rcPicture = QRect(m_nMapOriginX, m_nMapOriginY + m_nTopMargin, zoomWidth, zoomHeight);
        if (board.isEmpty()) {
            return;
        }
        // For example, a current cell of 15 over a layer cell of 10 gives a scale of 1.5. A board
        // at layer x 80 with the source at x 50 then lands 45 pixels right of the map origin.
        const double scale = s / layerCell;
        const QRectF destination(m_nMapOriginX + (board.x() - source.x()) * scale,
                                 m_nMapOriginY + (board.y() - source.y()) * scale, board.width() * scale,
                                 board.height() * scale);
        painter.setOpacity(alpha / 255.0);
        painter.drawImage(destination, m_overlayLayer, QRectF(board));
        return;
    }

    // The board picture.
    if (!LoadPicture(*control, fields.m_overlayId, fields.m_rotation, fields.QuarterTurns())) {
        return;
    }
    const double gridWidth = Span(m_nColumnCount, m_fCellSize);
    const double gridHeight = Span(m_nRowCount, m_fCellSize);
    // The placement is stored as fractions of the full grid, not of the zoom window.
    double x = gridWidth * fields.m_placeX;
    double y = gridHeight * fields.m_placeY;
    const double width = gridWidth * fields.m_placeWidth;
    const double height = gridHeight * fields.m_placeHeight;
    if (m_bPlacementCached != 0) {
        if (m_fCachedCellSize == m_fCellSize) {
            x = m_fCachedOriginX;
            y = m_fCachedOriginY;
        }
        m_bPlacementCached = 0;
    }
    // A width or height that is not positive is rejected here, before the divisions into image
    // pixels below.
    if (!Usable(x) || !Usable(y) || !Usable(width) || !Usable(height) || !(width > 0.0) || !(height > 0.0)) {
        return;
    }
    m_fCachedOriginX = static_cast<float>(x);
    m_fCachedOriginY = static_cast<float>(y);
    const QRectF placed(x, y, width, height);
    const QRectF inside = placed.intersected(zoom);
    if (inside.isEmpty()) {
        return;
    }
    // A picture 1000 pixels wide placed 500 wide gives 2 image pixels per grid pixel. A visible
    // part starting 30 pixels right of x then reads from image x 60.
    const double toImageX = m_picture.width() / width;
    const double toImageY = m_picture.height() / height;
    const QRectF source((inside.x() - x) * toImageX, (inside.y() - y) * toImageY, inside.width() * toImageX,
                        inside.height() * toImageY);
    // The visible part, counted from the zoom window's corner: the texture starts there, and the
    // back buffer adds the map origin.
    const QRectF atZoom(inside.x() - zoom.x(), inside.y() - zoom.y(), inside.width(), inside.height());
    if (toTexture) {
        QImage* into = &m_textureLayer;
        QImage staging;
        if (squareTexture) {
            // For square textures, the picture is first drawn at zoom size onto white, and that
            // staging image is then scaled into the kOldTextureSide-square layer.
            staging = WhiteImage(zoomWidth, zoomHeight);
            into = &staging;
        } else {
            CreateTextureLayer(zoomWidth, zoomHeight);
        }
        if (into->isNull()) {
            return;
        }
        QPainter painter(into);
        painter.drawImage(atZoom, m_picture, source);
        painter.end();
        if (squareTexture) {
            CreateTextureLayer(kOldTextureSide, kOldTextureSide);
            if (m_textureLayer.isNull()) {
                return;
            }
            QPainter square(&m_textureLayer);
            square.setRenderHint(QPainter::SmoothPixmapTransform);
            square.drawImage(QRect(0, 0, kOldTextureSide, kOldTextureSide), staging);
        }
        return;
    }
    if (m_backBuffer.isNull()) {
        return;
    }
    const QRectF destination = atZoom.translated(m_nMapOriginX, m_nMapOriginY);
    const int32_t opacity = std::clamp(fields.m_opacity, 0, 100);
    QPainter painter(&m_backBuffer);
    painter.save();
    painter.setOpacity(PictureAlpha(opacity) / 255.0);
    painter.drawImage(destination, m_picture, source);
    painter.restore();
    const QRect drawn(SaturateInt(destination.x()), SaturateInt(destination.y()),
                      SaturateInt(destination.width()), SaturateInt(destination.height()));
    // Below kFaintPictureOpacity, a frame is drawn inside the picture's drawn rectangle, with
    // right and bottom edges excluded.
    if (opacity < kFaintPictureOpacity) {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(QColor(QRgb(kFaintPictureFrame)), 1));
        painter.drawRect(drawn.x(), drawn.y(), drawn.width() - 1, drawn.height() - 1);
    }
    // Recorded only for a drawn picture. The other paths leave the rectangle as the start of a
    // back-buffer draw set it.
    m_rcPicture = drawn.translated(0, m_nTopMargin);
}

} // namespace orv
