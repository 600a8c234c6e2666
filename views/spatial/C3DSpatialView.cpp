/*
 * Draws a spatial view's scan as an OpenGL scene with a blue cell grid, three labelled axes, a
 * palette-coloured height surface and, when shown, a textured picture plane. Each frame, DrawScene
 * borrows the owner's scan through ShownScan, applies the trackball rotation, then draws the grid
 * and surface before the plane, so the plane reuses the corners and maximum height that pass just
 * set. Messages from the message thread reach Target, which records each id and either redraws or
 * starts a one-shot timer that marks the texture dirty and redraws. A left drag turns the
 * trackball, a right release opens the owner's context menu, and the wheel steps the plane's
 * height or opacity within 0 to 100.
 */
#include "views/spatial/C3DSpatialView.h"

#include "core/QColourPalette.h"
#include "core/QScannerContext.h"
#include "core/QSpatialDisplayOptions.h"
#include "platform/CLocale.h"
#include "platform/debug/DebugOutput.h"
#include "platform/log/InformationLog.h"
#include "project/nodes/QNodeMediator.h"
#include "scandata/display/CScanData.h"
#include "views/spatial/CSpatialView.h"
#include "views/spatial/SpatialOverlayFields.h"
#include "views/spectral/HeatMapPalette.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>

#include <GL/gl.h>
#include <GL/glu.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <exception>
#include <string>

namespace orv {
namespace {

// Qt reports wheel angle in eighths of a degree, and a standard notch is 120 of them.
constexpr int kWheelNotch = 120;
constexpr float kClearGrey = 0.97F;

// Keeps only the left and right buttons and the Shift and Control modifiers. For example, right
// button plus Control gives kMouseRight | kMouseControl.
uint32_t MouseFlags(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers) {
    uint32_t flags = 0;
    flags |= (buttons & Qt::LeftButton) != 0 ? CSpatialView::kMouseLeft : 0U;
    flags |= (buttons & Qt::RightButton) != 0 ? CSpatialView::kMouseRight : 0U;
    flags |= (modifiers & Qt::ShiftModifier) != 0 ? CSpatialView::kMouseShift : 0U;
    flags |= (modifiers & Qt::ControlModifier) != 0 ? CSpatialView::kMouseControl : 0U;
    return flags;
}

// The leading number of a GL_VERSION text ("4.5 (Compatibility Profile) Mesa ..."), 0 when none.
double ParseVersion(const char* text) {
    if (text == nullptr) {
        return 0.0;
    }
    double version = 0.0;
    const char* end = text + std::strlen(text);
    // from_chars reads only the leading decimal, so "4.5 (Compatibility Profile) ..." gives 4.5.
    // Text that starts with a space, a sign or a letter fails and gives 0.
    const auto result = std::from_chars(text, end, version);
    return result.ec == std::errc() ? version : 0.0;
}

// A pushed model-view matrix, popped however the frame ends.
class ModelViewScope {
public:
    // Pushes onto whichever matrix stack is current, so callers select GL_MODELVIEW first. The
    // destructor pops even when drawing throws, which keeps the stack balanced.
    ModelViewScope() { glPushMatrix(); }
    ~ModelViewScope() { glPopMatrix(); }
    ModelViewScope(const ModelViewScope&) = delete;
    ModelViewScope& operator=(const ModelViewScope&) = delete;
};

} // namespace

// Uses the owner's scan pointer as it stands when there is one. Otherwise it picks one and, only
// in that case, makes the owner forget its scan pointers when this object goes out of scope, so a
// picked scan never outlives the frame or event.
class C3DSpatialView::ShownScan {
public:
    explicit ShownScan(CSpatialView& view) : m_view(view) {
        if (view.m_pScanData != nullptr) {
            m_scan = view.m_pScanData;
            return;
        }
        bool dropHint = false;
        m_scan = view.PickScanData(dropHint);
        m_picked = true;
    }
    ~ShownScan() {
        if (m_picked) {
            m_view.ForgetScanPointers();
        }
    }
    ShownScan(const ShownScan&) = delete;
    ShownScan& operator=(const ShownScan&) = delete;
    CScanData* Get() const { return m_scan; }

private:
    CSpatialView& m_view;
    CScanData* m_scan = nullptr;
    bool m_picked = false;
};

int64_t C3DSpatialView::Target::HandleMessage(Message& message) {
    // Every id is recorded, including ones that are otherwise ignored. The handler always returns
    // 0.
    m_view.m_received.push_back(message.id);
    if (message.id == kRedrawMessage) {
        m_view.OnRedrawMessage();
    } else if (message.id == kStartTimerMessage) {
        m_view.OnStartTimerMessage();
    }
    return 0;
}

// The widget starts hidden and is shown by its owner. The timer is one-shot, and its timeout
// always reports kStartTimerId to OnTimer.
C3DSpatialView::C3DSpatialView(MessageThread& thread, QWidget* parent)
    : CGLEnabledView(parent), m_target(thread, *this) {
    setObjectName(QString::number(kControlId));
    // The ball picks its constraint axis from the pointer's moves without a button too.
    setMouseTracking(true);
    // Click focus lets Control and Shift key events reach PreTranslateMessage once the view has
    // been clicked.
    setFocusPolicy(Qt::ClickFocus);
    m_timer.setSingleShot(true);
    m_timer.setInterval(kStartTimerMilliseconds);
    QObject::connect(&m_timer, &QTimer::timeout, this, [this] { OnTimer(kStartTimerId); });
    m_labelFont = QFont(QString::fromLatin1(kLabelFace));
    m_labelFont.setPixelSize(kLabelPixels);
    m_labelFont.setWeight(QFont::Normal);
    hide();
}

C3DSpatialView::~C3DSpatialView() {
    // Stopping the timer keeps its lambda, which captures this, from firing into a destroyed view.
    m_timer.stop();
    DeleteTexture();
}

void C3DSpatialView::DeleteTexture() {
    // Without a context the texture name cannot be deleted, so it is only cleared. The context is
    // made current because destruction happens outside painting.
    if (m_nTexture == 0 || !HasContext()) {
        m_nTexture = 0;
        return;
    }
    makeCurrent();
    glDeleteTextures(1, &m_nTexture);
    m_nTexture = 0;
    doneCurrent();
}

// --- The scene ---

void C3DSpatialView::InitScene() {
    glEnable(GL_DEPTH_TEST);
    glClearColor(kClearGrey, kClearGrey, kClearGrey, 1.0F);
    glClearDepth(1.0);
    const GLfloat diffuse[] = {1.0F, 1.0F, 1.0F, 1.0F};
    const GLfloat ambient[] = {0.3F, 0.3F, 0.3F, 1.0F};
    // A w of 0 makes this a directional light shining from the (1, 1, 1) direction.
    const GLfloat position[] = {1.0F, 1.0F, 1.0F, 0.0F};
    glLightfv(GL_LIGHT0, GL_DIFFUSE, diffuse);
    glLightfv(GL_LIGHT0, GL_AMBIENT, ambient);
    glLightfv(GL_LIGHT0, GL_POSITION, position);
    glEnable(GL_LIGHT0);
    const double version = ParseVersion(reinterpret_cast<const char*>(glGetString(GL_VERSION)));
    // An unparsable version leaves the previous value in place, which is 2.0 or whatever
    // SetOpenGLVersion set.
    if (version > 0.0) {
        m_glVersion = version;
    }
    // Builds the glyph display lists that DrawLabel finds through GetFontListBase.
    BuildBitmapFont(kLabelFace, kLabelPixels, false, false);
}

void C3DSpatialView::ResizeScene(int width, int height) {
    // The trackball maps pointer pixels onto its sphere, so it needs the new size before the base
    // resizes.
    m_ball.SetWindowSize(static_cast<float>(width), static_cast<float>(height));
    CGLEnabledView::ResizeScene(width, height);
}

void C3DSpatialView::DrawScene() {
    CSpatialView* view = m_pSpatialView;
    if (view == nullptr) {
        return;
    }
    try {
        // Held for the whole frame, so a picked scan is forgotten when the try block ends, even if
        // drawing throws.
        const ShownScan scan(*view);
        if (scan.Get() == nullptr) {
            return;
        }
        ++m_nFrames;
        // Per-frame results are reset here: the plane opacity stays -1 unless DrawPicturePlane
        // draws, and DrawLabel refills the label rects.
        m_fDrawnPlaneOpacity = -1.0F;
        m_labelRects.clear();
        glMatrixMode(GL_MODELVIEW);
        {
            // The outer push keeps the trackball rotation. The inner push isolates the translation
            // DrawGridAndSurface applies, and both are popped in reverse order at the closing
            // brace.
            const ModelViewScope turned;
            const RotationMatrix rotation = m_ball.GetCurrentMatrix();
            glMultMatrixf(rotation.data());
            const ModelViewScope placed;
            ClearSizeChanged();
            DrawGridAndSurface(*view);
            DrawPicturePlane(*view);
        }
        glViewport(0, 0, GetViewportWidth(), GetViewportHeight());
    } catch (const std::exception& failure) {
        OutputDebugString(FormatC("C3DSpatialView: frame: %s\n", failure.what()));
    }
}

bool C3DSpatialView::BuildSurface() {
    CSpatialView* view = m_pSpatialView;
    if (view == nullptr) {
        return false;
    }
    const ShownScan scan(*view);
    return scan.Get() != nullptr && BuildSurface(*view);
}

bool C3DSpatialView::BuildSurface(CSpatialView& view) {
    const int32_t columns = view.m_nShownColumns;
    const int32_t rows = view.m_nShownRows;
    const float sceneCell = C3DSurface::CellSceneSize(columns, rows);
    // Written as !(x > 0) so that a NaN size also counts as empty. An empty surface is built so
    // the vertices from an earlier scan do not remain.
    if (!(sceneCell > 0.0F)) {
        m_pVertices.Build({}, {}, 0, 0, 1, 0.0F);
        return false;
    }
    const C3DCellRange zoom{view.m_nZoomFirstRow, view.m_nZoomLastRow, view.m_nZoomFirstColumn,
                            view.m_nZoomLastColumn};
    // The zoom window is limited by the row and column counts, which are capped at kGridRows and
    // kGridColumns.
    const C3DCellRange area = C3DSurface::SurfaceArea(zoom, std::min(view.m_nRowCount, kGridRows),
                                                      std::min(view.m_nColumnCount, kGridColumns));
    m_areaCells.clear();
    // Cells are flattened row by row. For example, a 2-row by 3-column area gives six entries,
    // with the first row's three cells first.
    for (int32_t r = area.firstRow; r <= area.lastRow; ++r) {
        for (int32_t c = area.firstColumn; c <= area.lastColumn; ++c) {
            const CSpatialCell& cell = view.GetCell(r, c);
            m_areaCells.push_back({cell.m_HasData, cell.m_ColourIndex});
        }
    }
    const int32_t pixels = C3DSurface::PixelsPerCell(view.m_fCellSize, area.Rows(), area.Columns());
    // The interpolated map's pixels blend between cell centres; the surface follows them.
    const QSpatialDisplayOptions* options = view.NodeOptions();
    const bool interpolate = options != nullptr && options->Interpolates();
    m_pVertices.Build(area, m_areaCells, view.m_nZoomFirstRow, view.m_nZoomFirstColumn, pixels, sceneCell,
                      interpolate);
    return true;
}

void C3DSpatialView::DrawLabel(float x, float y, float z, const std::string& text) {
    const uint32_t base = GetFontListBase();
    // A base of 0 means no font lists exist yet. Empty text comes from scanner labels whose index
    // is out of range.
    if (base == 0 || text.empty()) {
        return;
    }
    // Where the label's point lands in the window; a label that would run over an edge of the pane
    // (or whose point lies outside it, when GL would drop it whole) is moved in until it is whole.
    std::array<GLdouble, 16> model{};
    std::array<GLdouble, 16> projection{};
    std::array<GLint, 4> viewport{};
    glGetDoublev(GL_MODELVIEW_MATRIX, model.data());
    glGetDoublev(GL_PROJECTION_MATRIX, projection.data());
    glGetIntegerv(GL_VIEWPORT, viewport.data());
    GLdouble wx = 0.0;
    GLdouble wy = 0.0;
    GLdouble wz = 0.0;
    // gluProject returns window coordinates. A depth outside [0, 1] lies beyond the near or far
    // plane, so the label is skipped.
    if (gluProject(x, y, z, model.data(), projection.data(), viewport.data(), &wx, &wy, &wz) != GL_TRUE ||
        !std::isfinite(wx) || !std::isfinite(wy) || wz < 0.0 || wz > 1.0) {
        return; // behind the eye
    }
    const QFontMetrics metrics(m_labelFont);
    const int width = metrics.horizontalAdvance(QString::fromStdString(text));
    // Each bound leaves a one-pixel margin; the raster position is the text's baseline start. For
    // example, with a viewport of 0,0,400,300, a width of 30, ascent 13 and descent 3, x is
    // clamped to [1, 369] and y to [4, 286].
    const double left = viewport[0] + 1.0;
    const double right = viewport[0] + viewport[2] - 1.0 - width;
    const double bottom = viewport[1] + 1.0 + metrics.descent();
    const double top = viewport[1] + viewport[3] - 1.0 - metrics.ascent();
    // If the pane is narrower than the text, the left or bottom bound is used. Flooring puts the
    // bitmap on a whole pixel.
    wx = std::floor(right >= left ? std::clamp(wx, left, right) : left);
    wy = std::floor(top >= bottom ? std::clamp(wy, bottom, top) : bottom);
    // The raster position in window coordinates at the label's own depth.
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glOrtho(viewport[0], viewport[0] + viewport[2], viewport[1], viewport[1] + viewport[3], -1.0, 1.0);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    // The z value 1 − 2·wz maps back to the same depth under glOrtho(−1, 1), so the label is
    // depth-tested like its 3D point. For example, wz 0.25 gives z 0.5, which returns to depth
    // 0.25.
    glRasterPos3d(wx, wy, 1.0 - 2.0 * wz);
    glListBase(base);
    // Each byte is added to the list base to call its glyph list.
    glCallLists(static_cast<GLsizei>(text.size()), GL_UNSIGNED_BYTE, text.data());
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    // Converts GL's bottom-up baseline into a top-down widget rectangle. For example, a viewport
    // height of 300, wy 100 and ascent 13 give a top of 187.
    const int windowTop = viewport[1] + viewport[3] - static_cast<int>(wy) - metrics.ascent();
    m_labelRects.emplace_back(static_cast<int>(wx), windowTop, width, metrics.ascent() + metrics.descent());
}

void C3DSpatialView::DrawGridAndSurface(CSpatialView& view) {
    const int32_t columns = view.m_nShownColumns;
    const int32_t rows = view.m_nShownRows;
    const float s = C3DSurface::CellSceneSize(columns, rows);
    if (!(s > 0.0F)) {
        return; // no grid, no surface
    }
    // Shifts by half of (columns − 1) cells in x and (rows − 1) cells in y, and by −0.5 in z. For
    // example, 10 columns with s 0.1 shift x by −0.45.
    glTranslatef(-static_cast<float>(columns - 1) * s / 2.0F, -static_cast<float>(rows - 1) * s / 2.0F,
                 -0.5F);
    const float w = static_cast<float>(columns) * s;
    const float h = static_cast<float>(rows) * s;
    // The axes overhang the grid by e, which is a quarter of the grid height.
    const float e = h / 4.0F;

    glColor3f(0.2F, 0.5F, 0.8F);
    glBegin(GL_LINES);
    // Drawing columns + 1 vertical lines and rows + 1 horizontal lines closes every cell.
    for (int32_t i = 0; i <= columns; ++i) {
        glVertex3f(static_cast<float>(i) * s, 0.0F, 0.0F);
        glVertex3f(static_cast<float>(i) * s, h, 0.0F);
    }
    for (int32_t j = 0; j <= rows; ++j) {
        glVertex3f(0.0F, static_cast<float>(j) * s, 0.0F);
        glVertex3f(w, static_cast<float>(j) * s, 0.0F);
    }
    glEnd();

    glEnable(GL_LINE_SMOOTH);
    glColor3f(0.0F, 0.0F, 0.0F);
    glBegin(GL_LINES);
    // All three axes start at the grid corner (0, h): Col runs along +x, Row runs down to −e, and
    // Amp rises 3e in z.
    glVertex3f(0.0F, h, 0.0F);
    glVertex3f(w + e, h, 0.0F);
    glVertex3f(0.0F, h, 0.0F);
    glVertex3f(0.0F, -e, 0.0F);
    glVertex3f(0.0F, h, 0.0F);
    glVertex3f(0.0F, h, 3.0F * e);
    glEnd();
    glDisable(GL_LINE_SMOOTH);
    // These corners are set only when a grid is drawn, and they are in the translated frame that
    // DrawPicturePlane still uses this frame.
    m_planeCorners = {{{0.0F, 0.0F}, {w, 0.0F}, {w, h}, {0.0F, h}}};

    DrawLabel(w + e + e / 10.0F, h, 0.0F, "Col");
    DrawLabel(0.0F, -e - e / 10.0F, 0.0F, "Row");
    DrawLabel(0.0F, h, 3.0F * e, "Amp");
    const QSpatialDisplayOptions* preferences = view.PreferenceOptions();
    const bool scannerLabels = preferences != nullptr && preferences->UsesScannerLabels();
    const QScannerContext* context = scannerLabels ? &GetScannerContext() : nullptr;
    // A label is drawn every fifth column and row, counted from the zoom's first one. For example,
    // a first column of 12 across 12 columns labels 12, 17 and 22.
    for (int32_t i = 0; i < columns; i += 5) {
        const int32_t column = view.m_nZoomFirstColumn + i;
        std::string text;
        if (context == nullptr) {
            text = FormatC("%3d", column);
        } else if (column >= 0 && column < context->GetColumnLabelCount()) {
            text = context->GetColumnLabel(column).m_text;
        }
        DrawLabel((static_cast<float>(i) + 0.25F) * s, h + e / 5.0F, 0.0F, text);
    }
    for (int32_t j = 0; j < rows; j += 5) {
        const int32_t row = view.m_nZoomFirstRow + j;
        std::string text;
        if (context == nullptr) {
            text = FormatC("%3d", row);
        } else if (row >= 0 && row < context->GetRowLabelCount()) {
            text = context->GetRowLabel(row).m_text;
        }
        DrawLabel(-e / 2.0F, (static_cast<float>(j) + 0.5F) * s, 0.0F, text);
    }

    // The surface is rebuilt from the owner's cells every frame.
    if (!BuildSurface(view)) {
        return;
    }
    const QColourPalette* palette = HeatMapPalette(view.GetColourScaleMediator());
    const int32_t highest = m_pVertices.HighestIndex();
    // The table is sized to the highest index plus one, so every vertex index falls inside it.
    // Palette channels from 0 to 255 are scaled to 0 to 1, and white is used when there is no
    // palette.
    m_colours.resize(static_cast<size_t>(highest) + 1);
    for (int32_t i = 0; i <= highest; ++i) {
        auto& colour = m_colours[static_cast<size_t>(i)];
        if (palette != nullptr) {
            colour = {static_cast<float>(palette->GetRed(i)) / 255.0F,
                      static_cast<float>(palette->GetGreen(i)) / 255.0F,
                      static_cast<float>(palette->GetBlue(i)) / 255.0F};
        } else {
            colour = {1.0F, 1.0F, 1.0F};
        }
    }
    const std::array<float, 3>* colours = m_colours.data();
    const float drawn =
        m_pVertices.ForEachQuad([colours](const C3DSurfaceVertex& a, const C3DSurfaceVertex& b,
                                          const C3DSurfaceVertex& c, const C3DSurfaceVertex& d) {
            glBegin(GL_POLYGON);
            for (const C3DSurfaceVertex* v : {&a, &b, &c, &d}) {
                const std::array<float, 3>& colour = colours[v->index];
                glColor4f(colour[0], colour[1], colour[2], kSurfaceAlpha);
                glVertex3f(v->x, v->y, v->z);
            }
            glEnd();
        });
    // A negative result keeps the earlier maximum height, which DrawPicturePlane uses to place the
    // plane.
    if (drawn >= 0.0F) {
        m_fMaxHeight = drawn;
    }
}

void C3DSpatialView::DrawPicturePlane(CSpatialView& view) {
    // The plane shows while the mediator tracks probe video, or when the options show the overlay
    // and the view has an overlay picture.
    const bool tracking = m_pMediator != nullptr && m_pMediator->HasProbeVideoTrack();
    const QSpatialDisplayOptions* options = view.NodeOptions();
    const bool shown =
        tracking || (options != nullptr && options->ShowsOverlay() && view.HasOverlayPicture());
    if (!shown) {
        return;
    }
    RefreshTexture(view, tracking);
    // Without tracking, the wheel opacity is a percentage; for example, 75 gives 0.75. With
    // GL_REPLACE and an RGB texture, the texture supplies the colour while this alpha still drives
    // the blend.
    const float alpha = tracking ? kTrackingOpacity : static_cast<float>(m_nPlaneOpacity) / 100.0F;
    glColor4f(1.0F, 1.0F, 1.0F, alpha);
    if (m_nTexture == 0) {
        return;
    }
    glEnable(GL_TEXTURE_2D);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glBindTexture(GL_TEXTURE_2D, m_nTexture);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    if (m_nPlaneHeight == -1) {
        // On the surface's highest point (within the wheel's range, and on the floor before any
        // surface was drawn).
        m_nPlaneHeight = std::clamp(static_cast<int32_t>(std::trunc(m_fMaxHeight * 100.0F)), 0, 100);
    }
    const float z = static_cast<float>(m_nPlaneHeight) / 100.0F;
    // The texture's corners map in order onto m_planeCorners.
    const std::array<std::array<float, 2>, 4> texture = {
        {{0.0F, 0.0F}, {1.0F, 0.0F}, {1.0F, 1.0F}, {0.0F, 1.0F}}};
    glBegin(GL_QUADS);
    for (size_t i = 0; i < 4; ++i) {
        glTexCoord2f(texture[i][0], texture[i][1]);
        glVertex3f(m_planeCorners[i][0], m_planeCorners[i][1], z);
    }
    glEnd();
    glDisable(GL_TEXTURE_2D);
    m_fDrawnPlaneOpacity = alpha;
}

void C3DSpatialView::RefreshTexture(CSpatialView& view, bool tracking) {
    // Tracking recomposes every frame; otherwise a new texture is made only after OnTimer marks it
    // dirty.
    if (!tracking && m_bTextureDirty == 0) {
        return;
    }
    const CriticalSectionGuard lock(GetLock());
    // The old texture is deleted first, so a composition that yields nothing leaves m_nTexture at
    // 0 and no plane is drawn.
    if (m_nTexture != 0) {
        glDeleteTextures(1, &m_nTexture);
        m_nTexture = 0;
    }
    bool compose = tracking;
    if (!compose) {
        const QSpatialDisplayOptions* options = view.NodeOptions();
        if (options != nullptr && options->ShowsOverlay() && view.m_pScanData != nullptr) {
            // The overlay id comes from the scan's data together with the mediator's overlay
            // options, and the texture is composed only if the owner has a control for that id.
            const SpatialOverlayFields fields = SpatialOverlayFields::Read(
                *view.m_pScanData, m_pMediator != nullptr ? m_pMediator->GetOverlayOptions() : nullptr);
            compose = view.FindOverlayControl(fields.m_overlayId) != nullptr;
        }
    }
    if (compose) {
        // Only what this composition makes is uploaded, never a layer left from an earlier one.
        view.m_textureLayer = QImage();
        view.ComposeLayers(true);
        const QImage& layer = view.GetTextureLayer();
        if (!layer.isNull()) {
            GLint largest = 0;
            glGetIntegerv(GL_MAX_TEXTURE_SIZE, &largest);
            // The layer is converted to RGB888 to match the GL_RGB upload. Scaling keeps the
            // aspect ratio; for example, 8000×3000 with a limit of 4096 becomes 4096×1536.
            QImage rgb = layer.convertToFormat(QImage::Format_RGB888);
            if (largest > 0 && (rgb.width() > largest || rgb.height() > largest)) {
                // A larger texture would be refused with an OpenGL error, which stops every GL view.
                rgb = rgb.scaled(std::min(rgb.width(), largest), std::min(rgb.height(), largest),
                                 Qt::KeepAspectRatio, Qt::SmoothTransformation);
            }
            glGenTextures(1, &m_nTexture);
            // A zero name means generation failed, so the GL error text is logged instead.
            if (m_nTexture == 0) {
                const auto* text = reinterpret_cast<const char*>(gluErrorString(glGetError()));
                AddInformationMessage(0, text != nullptr ? text : "unknown error");
            } else {
                glBindTexture(GL_TEXTURE_2D, m_nTexture);
                glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
                glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
                GLint alignment = 4;
                // The caller's unpack alignment is saved here and restored after the upload.
                glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
                // QImage rows start on 4-byte boundaries.
                glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
                // An internal format of 3 is the legacy three-component RGB form.
                glTexImage2D(GL_TEXTURE_2D, 0, 3, rgb.width(), rgb.height(), 0, GL_RGB, GL_UNSIGNED_BYTE,
                             rgb.constBits());
                glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
                ++m_nTextureUploads;
                // The version is logged once, after the first successful upload.
                if (m_bVersionLogged == 0) {
                    AddInformationMessage(0, FormatC("OpenGL Version:  %f", m_glVersion));
                    m_bVersionLogged = 1;
                }
            }
        }
    }
    // The flag is cleared even when nothing was composed.
    m_bTextureDirty = 0;
}

// --- Messages ---

void C3DSpatialView::OnRedrawMessage() {
    const CriticalSectionGuard lock(GetLock());
    RenderFrame();
}

void C3DSpatialView::OnStartTimerMessage() {
    // A non-zero id is what IsStartTimerRunning reports.
    m_nTimerId = kStartTimerId;
    m_timer.start();
}

void C3DSpatialView::OnTimer(int timerId) {
    if (timerId != kStartTimerId) {
        return;
    }
    // Marks the texture for rebuilding so this frame composes the layers again.
    m_bTextureDirty = 1;
    RenderFrame();
    m_timer.stop();
    m_nTimerId = 0;
}

bool C3DSpatialView::PreTranslateMessage(const QKeyEvent& event) {
    // Only Control and Shift change state, and the result is always false so the event continues
    // on to the base.
    const bool down = event.type() == QEvent::KeyPress;
    if (event.key() == Qt::Key_Control) {
        m_bCtrlDown = down ? 1 : 0;
    } else if (event.key() == Qt::Key_Shift) {
        m_bShiftDown = down ? 1 : 0;
    }
    return false;
}

bool C3DSpatialView::event(QEvent* event) {
    if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
        if (PreTranslateMessage(*static_cast<QKeyEvent*>(event))) {
            return true;
        }
    }
    return CGLEnabledView::event(event);
}

// --- Pointer ---

void C3DSpatialView::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        setFocus(Qt::MouseFocusReason);
        if (m_pSpatialView != nullptr) {
            m_pSpatialView->SelectOwnNodeInProjectPane();
        }
        const Qt::KeyboardModifiers modifiers = event->modifiers();
        // Control takes precedence over Shift, giving camera axes; Shift alone gives object axes,
        // and no modifier gives a free turn.
        const int32_t mode = (modifiers & Qt::ControlModifier) != 0 ? CBallController::kCameraAxes
                             : (modifiers & Qt::ShiftModifier) != 0 ? CBallController::kObjectAxes
                                                                    : CBallController::kFree;
        const QPoint at = event->position().toPoint();
        m_ball.BeginDrag(at.x(), at.y(), mode);
        // Qt sends the moves and the release to the pressed widget until the button goes up.
        m_bCaptured = true;
    }
    // The owner behind the view takes no pointer event of the scene.
    event->accept();
}

void C3DSpatialView::mouseMoveEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    m_ball.MouseMove(at.x(), at.y());
    // The ball is updated on every move, but the view is redrawn only during a drag.
    if (m_bCaptured) {
        RenderFrame();
    }
    // The owner behind the view takes no pointer event of the scene.
    event->accept();
}

void C3DSpatialView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        m_ball.EndDrag();
        m_bCaptured = false;
    } else if (event->button() == Qt::RightButton && m_pSpatialView != nullptr) {
        const QPoint at = event->position().toPoint();
        const uint32_t flags = MouseFlags(event->buttons(), event->modifiers());
        try {
            // The menu opens kMenuDrop pixels below the pointer. The scan pointers are forgotten
            // afterwards, whether the menu returned or threw.
            m_pSpatialView->ShowContextMenu(flags, at.x(), at.y() + kMenuDrop);
        } catch (const std::exception& failure) {
            OutputDebugString(FormatC("C3DSpatialView: context menu: %s\n", failure.what()));
        }
        m_pSpatialView->ForgetScanPointers();
    }
    // The owner behind the view takes no pointer event of the scene.
    event->accept();
}

void C3DSpatialView::wheelEvent(QWheelEvent* event) {
    // Division truncates toward zero and the remainder is kept. For example, two deltas of 60 make
    // one step with nothing left, while −200 makes −1 step with −80 left.
    m_nWheelRest += event->angleDelta().y();
    const int32_t steps = m_nWheelRest / kWheelNotch;
    m_nWheelRest -= steps * kWheelNotch;
    if (steps != 0 && m_pSpatialView != nullptr) {
        const ShownScan scan(*m_pSpatialView);
        if (scan.Get() != nullptr) {
            const Qt::KeyboardModifiers modifiers = event->modifiers();
            // Control or Shift moves the plane's height; no modifier changes its opacity.
            StepWheel(steps, (modifiers & (Qt::ControlModifier | Qt::ShiftModifier)) != 0);
        }
    }
    event->accept();
}

void C3DSpatialView::StepWheel(int32_t steps, bool movesHeight) {
    int32_t& value = movesHeight ? m_nPlaneHeight : m_nPlaneOpacity;
    // Each notch moves one unit, and the sum is clamped in 64 bits. Stepping the height from −1
    // replaces the automatic height; for example, −1 + 3 gives 2.
    value = static_cast<int32_t>(std::clamp<int64_t>(static_cast<int64_t>(value) + steps, 0, 100));
    RenderFrame();
}

} // namespace orv
