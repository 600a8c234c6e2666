// The 3D view of a spatial view on a real X server (Xvfb) with Mesa's software renderer, driven by
// real mouse and wheel events: the scene read back (background, grid lines, surface colours), the
// picture plane's height and opacity under the wheel and under camera tracking, the trackball's
// constrained turns, the start timer's texture upload and the context menu's point.

#include "core/QColourPalette.h"
#include "core/QManagers.h"
#include "core/TypeIds.h"
#include "overlay/camera/CProbeVideoPreview.h"
#include "platform/log/InformationLog.h"
#include "platform/ui/ScriptedPrompt.h"
#include "project/overlays/COverlayControl.h"
#include "project/overlays/QOverlayControlList.h"
#include "project/overlays/QProbeVideoTrack.h"
#include "scandata/display/CSpatialScanData.h"
#include "tests/views/support/SpatialViewFixture.h"
#include "views/spatial/C3DSpatialView.h"
#include "views/spatial/CSpatialViewZeltp.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPainter>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <numbers>
#include <set>
#include <string>
#include <vector>

namespace orv::test {
namespace {

using orv::testing::FlushEvents;

// The same id is given to the picture's overlay control and written into the scan's area in Show.
// That shared id is what ties the scan to the picture.
constexpr uint32_t kOverlayId = 7;
// HalfMeasured writes this value into cells without data. The scene must draw no surface there, as
// the grey check at cell (1, 4) expects.
constexpr int16_t kNone = 30000;
// Show sets this palette on both the node and the preferences. The palette test instead expects
// none of this palette's colours once the preferences name palette 0.
constexpr int32_t kPalette = -10;
constexpr int kRows = 4;
// Project and CellCentre centre the grid with these counts, so they must match the sizes passed to
// SpatialGrid.
constexpr int kColumns = 6;

// Columns 0 to 2 measured (10 to 120 dBuV row by row), columns 3 to 5 without data.
std::vector<int16_t> HalfMeasured() {
    std::vector<int16_t> values;
    for (int r = 0; r < kRows; ++r) {
        for (int c = 0; c < kColumns; ++c) {
            // The value is 100 * (1 + 3r + c) for the first three columns. Row 0 gives 100, 200
            // and 300, and row 3 gives 1000, 1100 and 1200, so every measured cell differs from
            // every other.
            values.push_back(c < 3 ? static_cast<int16_t>(100 * (1 + r * 3 + c)) : kNone);
        }
    }
    return values;
}

// A 2 x 2 picture: red, green over blue, yellow.
std::unique_ptr<COverlayControl> FourColourPicture() {
    auto control = std::make_unique<COverlayControl>();
    control->SetOverlayId(kOverlayId);
    control->SetSourceKind(COverlayControl::kPixelImage);
    const uint8_t pixels[] = {0, 0, 255, 0, 255, 0, 255, 0, 0, 0, 255, 255};
    // There are two by two pixels at three bytes each, twelve bytes in all. SetPixels must accept
    // them, or the plane tests have no picture to show.
    EXPECT_TRUE(control->SetPixels(pixels, 2, 2, 3));
    return control;
}

class StillTrack : public CProbeVideoTrack {
public:
    // The track reports the marker at (0, 0) and zero frames since detection on every call, so
    // nothing about it changes from frame to frame.
    void GetMarkerPosition(float& x, float& y) const override { x = y = 0.0F; }
    uint32_t GetFramesSinceDetected() const override { return 0; }
};

// The camera frame as one opaque blue.
class BluePreview : public CProbeVideoPreview {
public:
    void DrawPreview(QPainter& painter, const ProbePreviewPlacement& /*placement*/, int32_t x, int32_t y,
                     int32_t width, int32_t height, float /*sx*/, float /*sy*/, float /*sw*/, float /*sh*/,
                     uint32_t /*colour*/) override {
        // The whole given rectangle is filled with blue, whatever the source rectangle and colour.
        // Any plane pixel showing the camera frame is therefore pure blue before blending.
        painter.fillRect(QRect(x, y, width, height), Qt::blue);
    }
};

// A spatial view that records its context menu requests.
class MenuRecordingView : public CSpatialView {
public:
    using CSpatialView::CSpatialView;
    struct Request {
        uint32_t flags;
        int32_t x;
        int32_t y;
    };
    // Requests are recorded instead of showing a popup, so the right-click test can read the flags
    // and point without a real menu.
    void ShowContextMenu(uint32_t flags, int32_t x, int32_t y) override { requests.push_back({flags, x, y}); }
    std::vector<Request> requests;
};

// The result is the largest difference in a single channel. For example, (247, 247, 247) against
// (245, 249, 247) gives 2.
int Distance(const QColor& a, const QColor& b) {
    return std::max(
        {std::abs(a.red() - b.red()), std::abs(a.green() - b.green()), std::abs(a.blue() - b.blue())});
}

class SpatialView3DXvfb : public SpatialViewTest {
protected:
    void SetUp() override {
        // Mesa rendering and real input need the xcb platform. On any other platform the test is
        // skipped before the fixture changes anything.
        if (QGuiApplication::platformName() != QStringLiteral("xcb")) {
            GTEST_SKIP() << "runs on an X server (Xvfb)";
        }
        // The guard is reset here and again in TearDown, so one test's rendering-guard state never
        // carries into the next.
        CGLEnabledView::ResetRenderingGuardForTest();
        // Log lines are captured so VersionLines can count the OpenGL version line. The previous
        // sink is kept so TearDown can put it back.
        previousSink = InformationLog::Instance().SetSink(
            [this](uint8_t /*kind*/, const std::string& line) { logLines.push_back(line); });
        // Every spatial view the fixture makes is a MenuRecordingView, which Recording() relies
        // on. The palette test replaces this factory with one for multi-level views.
        factory.makeSpatialView = [](MessageThread& thread) {
            return std::make_unique<MenuRecordingView>(thread);
        };
    }
    void TearDown() override {
        InformationLog::Instance().SetSink(previousSink);
        // This clears any acquirer the tracking test installed, so later tests get no StillTrack.
        SetProbeVideoTrackAcquirer({});
        CGLEnabledView::ResetRenderingGuardForTest();
    }

    // A Spatial node showing the half-measured grid in 3D; with `picture`, the node shows its
    // overlay, a board picture over the whole grid.
    C3DSpatialView& Show(bool picture) {
        Open(kTypeSpatialScanNode);
        View().SetOverlayControls(&overlays);
        // The palette is set in the node and the preferences alike, so the surface is compared
        // against kPalette whichever of the two the view uses.
        mediator->spatialDisplay.SetPaletteId(kPalette);
        preferences->spatialDisplay.SetPaletteId(kPalette);
        QSpatialScanAddition addition = SpatialGrid(1, kRows, kColumns, HalfMeasured());
        if (picture) {
            overlays.Add(FourColourPicture(), false);
            addition.m_Record.m_Area.m_Variant = 1;
            addition.m_Record.m_Area.m_OverlayId = kOverlayId;
            // The picture's area spans 0 to 1 on both axes with variant 1 and the picture's id.
            // This is how the board picture comes to cover the whole grid.
            addition.m_Record.m_Area.m_OtherValues = {0.0F, 0.0F, 1.0F, 1.0F};
            addition.m_Record.m_Area.m_OtherWord = 100;
            mediator->spatialDisplay.m_flag6 = 1;
        }
        // The grid is added as scan 1, which ShowScanData(1) then shows.
        EXPECT_TRUE(mediator->AddSpatialScanData(addition, false, false));
        mediator->ShowScanData(1);
        Pump();
        // A small map area keeps the software renderer quick: 33 pixels a cell.
        View().resize(400, 350);
        View().Show3DView(true);
        View().RedrawView(nullptr, CSpatialView::kRedrawMap);
        Pump();
        // Pumping and flushing after the 3D switch lets the GL view appear and render before its
        // state is read.
        FlushEvents();
        C3DSpatialView& view = *View().Get3DView();
        EXPECT_TRUE(view.isVisible());
        // Grabbing frames and reading back pixels need a live GL context, so a view without one
        // fails here at once.
        EXPECT_TRUE(view.HasContext());
        return view;
    }
    // The cast holds only while the view comes from the factory set in SetUp.
    MenuRecordingView& Recording() { return static_cast<MenuRecordingView&>(View()); }

    // Where a point of the grid's own coordinates (before the centring) lands in the window, with
    // the identity rotation: the base's 40-degree perspective seen from 4 units away.
    static QPointF Project(const C3DSpatialView& view, float x, float y, float z) {
        // s is the size of one cell in scene units, for this grid's columns and rows.
        const float s = C3DSurface::CellSceneSize(kColumns, kRows);
        const double ex = x - (kColumns - 1) * s / 2.0;
        // The origin moves to the grid's centre by subtracting (columns - 1) * s / 2 = 2.5 s and
        // (rows - 1) * s / 2 = 1.5 s.
        const double ey = y - (kRows - 1) * s / 2.0;
        // z is shifted down by 0.5 and the eye stands 4 units away, so a point at z = 0.5 lies at
        // depth -4.
        const double ez = z - 0.5 - 4.0;
        // f = 1 / tan(20 degrees), about 2.747, is the focal factor for a 40-degree vertical field
        // of view.
        const double f = 1.0 / std::tan(20.0 * std::numbers::pi / 180.0);
        const double aspect = static_cast<double>(view.width()) / view.height();
        const double nx = f / aspect * ex / -ez;
        const double ny = f * ey / -ez;
        // Dividing by -ez gives normalised coordinates, which are mapped to pixels with y flipped
        // because window y runs down. A point at the grid's centre at z = 0.5 gives nx = ny = 0,
        // which is (width / 2, height / 2).
        return {(nx + 1.0) / 2.0 * view.width(), (1.0 - ny) / 2.0 * view.height()};
    }
    // The centre of cell (row, column) at height z.
    static QPoint CellCentre(const C3DSpatialView& view, int row, int column, float z) {
        const float s = C3DSurface::CellSceneSize(kColumns, kRows);
        // A cell's centre is at ((column + 0.5) s, (row + 0.5) s), and toPoint rounds it to whole
        // pixels.
        return Project(view, (column + 0.5F) * s, (row + 0.5F) * s, z).toPoint();
    }
    QColor PaletteColour(int32_t index) {
        const QColourPalette* palette = GetColourPaletteManager().Find(kPalette);
        EXPECT_NE(palette, nullptr);
        // A missing palette yields an invalid colour after the failed expectation. The colour
        // comparisons then fail instead of reading through a null pointer.
        return palette == nullptr
                   ? QColor()
                   : QColor(palette->GetRed(index), palette->GetGreen(index), palette->GetBlue(index));
    }
    static void Wheel(C3DSpatialView& view, int delta, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        const QPointF at(view.width() / 2.0, view.height() / 2.0);
        // The angle delta is (0, delta), where 120 is one wheel notch.
        QWheelEvent event(at, view.mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, modifiers,
                          Qt::NoScrollPhase, false);
        // sendEvent delivers the event synchronously, so the plane's height and opacity can be
        // read on the very next line.
        QApplication::sendEvent(&view, &event);
    }
    int VersionLines() const {
        int count = 0;
        for (const std::string& line : logLines) {
            // Each captured log line containing the version text counts once.
            count += line.find("OpenGL Version:  ") != std::string::npos ? 1 : 0;
        }
        return count;
    }

    QOverlayControlList overlays;
    std::vector<std::string> logLines;
    InformationLog::Sink previousSink;
    std::shared_ptr<ScriptedPrompt> prompt = std::make_shared<ScriptedPrompt>();
    // prompt is declared before promptInstall, so it exists when the install takes it. The tests
    // read its requests to check that no prompt was raised.
    ScopedPromptInstall promptInstall{prompt};
};

TEST_F(SpatialView3DXvfb, TheSceneShowsGreyCornersBlueGridLinesAndTheSurfaceInThePalettesColours) {
    C3DSpatialView& view = Show(false);
    const QImage frame = view.GrabFrame();
    ASSERT_FALSE(frame.isNull());
    std::filesystem::create_directories(ORV_SCREENSHOT_DIR);
    EXPECT_TRUE(frame.save(QStringLiteral(ORV_SCREENSHOT_DIR "/spatial-3d-view.png")));
    const QColor grey(247, 247, 247);
    for (const QPoint corner : {QPoint(2, 2), QPoint(frame.width() - 3, 2), QPoint(2, frame.height() - 3),
                                QPoint(frame.width() - 3, frame.height() - 3)}) {
        // Each corner is sampled 2 to 3 pixels in from the edge and must be within 2 of the grey
        // background.
        EXPECT_LE(Distance(frame.pixelColor(corner), grey), 2) << corner.x() << "," << corner.y();
    }

    // The grid line between rows 1 and 2 across the unmeasured column 4, within a pixel or two.
    const float s = C3DSurface::CellSceneSize(kColumns, kRows);
    // This point lies on the line y = 2 s, between rows 1 and 2, halfway across column 4 (x = 4.5
    // s), at height 0.
    const QPoint line = Project(view, 4.5F * s, 2.0F * s, 0.0F).toPoint();
    int best = 255;
    for (int dy = -2; dy <= 2; ++dy) {
        // Five pixel rows around the projected point are searched for the closest match to the
        // line colour. This absorbs a pixel or two of rasterising offset.
        best = std::min(best, Distance(frame.pixelColor(line.x(), line.y() + dy), QColor(51, 128, 204)));
    }
    EXPECT_LE(best, 3);
    // Cell (1, 4) has no data, so its centre shows the grey background rather than any surface.
    EXPECT_LE(Distance(frame.pixelColor(CellCentre(view, 1, 4, 0.0F)), grey), 2) << "no surface without data";

    // Each measured cell's plateau in its palette colour, rows running up the screen: in the frame,
    // in the view's own picture (as a screenshot of the window takes it) and in the map's copy on the
    // clipboard, which holds the frame stretched to its map area.
    ASSERT_TRUE(View().CopyImage());
    // CopyImage puts the map's picture on the clipboard, and it is read back from there.
    const QImage copied = QGuiApplication::clipboard()->image();
    ASSERT_FALSE(copied.isNull());
    const QImage shown = view.grab().toImage();
    // This is where the frame sits in the clipboard image: offset by 2 pixels and the view's y,
    // and 2 pixels smaller each way. inCopy scales each frame point into this area.
    const QRectF copiedArea(2, view.y() + 2, view.width() - 2, view.height() - 2);
    // The highest colour index sets the height scale, so Height gives each plateau's top for its
    // index.
    const int32_t highest = view.GetSurface().HighestIndex();
    for (int r = 0; r < kRows; ++r) {
        for (int c = 0; c < 3; ++c) {
            const int32_t index = View().GetCell(r, c).m_ColourIndex;
            // Sampling at the plateau's own height puts the point on the cell's top face and not
            // on its sides.
            const QPoint at = CellCentre(view, r, c, C3DSurface::Height(index, highest));
            const QPoint inCopy(
                static_cast<int>(copiedArea.x() + at.x() * copiedArea.width() / view.width()),
                static_cast<int>(copiedArea.y() + at.y() * copiedArea.height() / view.height()));
            EXPECT_LE(Distance(frame.pixelColor(at), PaletteColour(index)), 2)
                << "cell " << r << "," << c << " index " << index;
            EXPECT_LE(Distance(shown.pixelColor(at), PaletteColour(index)), 2)
                << "shown: cell " << r << "," << c << " index " << index;
            EXPECT_LE(Distance(copied.pixelColor(inCopy), PaletteColour(index)), 2)
                << "copied: cell " << r << "," << c << " index " << index;
        }
    }
    // No GL error was recorded and the user was asked nothing while drawing.
    EXPECT_EQ(view.GetLastError(), 0);
    EXPECT_TRUE(prompt->Requests().empty());
}

// The colours of a palette as the screen shows them.
std::set<QRgb> PaletteColours(int32_t id) {
    std::set<QRgb> colours;
    const QColourPalette* palette = GetColourPaletteManager().Find(id);
    EXPECT_NE(palette, nullptr) << id;
    // When the palette is missing the loop does not run, and the set stays empty. The bounds are
    // inclusive of the last colour index.
    for (int32_t i = 0; palette != nullptr && i <= palette->GetLastColourIndex(); ++i) {
        colours.insert(qRgb(palette->GetRed(i), palette->GetGreen(i), palette->GetBlue(i)));
    }
    return colours;
}

// How many pixels of `area` in `image` take a colour of each set.
std::pair<int, int> CountColours(const QImage& image, const QRect& area, const std::set<QRgb>& first,
                                 const std::set<QRgb>& second) {
    // Converting to RGB32 makes pixel() return comparable values whatever format the grab
    // produced.
    const QImage pixels = image.convertToFormat(QImage::Format_RGB32);
    std::pair<int, int> counts{0, 0};
    const QRect inside = area.intersected(pixels.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) {
            // The alpha is forced to full because qRgb in PaletteColours sets it. The sets then
            // match on the red, green and blue channels alone.
            const QRgb colour = pixels.pixel(x, y) | 0xFF000000U;
            // A pixel whose colour is in both sets counts once in each.
            counts.first += first.count(colour) != 0 ? 1 : 0;
            counts.second += second.count(colour) != 0 ? 1 : 0;
        }
    }
    return counts;
}

TEST_F(SpatialView3DXvfb, ThePreferencesPaletteColoursTheMapTheBarTheMultiLevelMapAndTheSurface) {
    constexpr int32_t kThreshold = 0;
    const std::set<QRgb> chosen = PaletteColours(kThreshold);
    const std::set<QRgb> nodeOwn = PaletteColours(kPalette);
    // The user chose "Threshold" in Preferences; the node's own options still name "Pseudo Colour".
    // A node of its own showing `scan`, the map drawn at 400 x 350.
    const auto show = [&](const QSpatialScanAddition& scan) {
        Open(kTypeSpatialScanNode);
        preferences->spatialDisplay.SetPaletteId(kThreshold);
        mediator->spatialDisplay.SetPaletteId(kPalette);
        ASSERT_TRUE(mediator->AddSpatialScanData(scan, false, false));
        mediator->ShowScanData(1);
        Pump();
        View().resize(400, 350);
        View().RedrawView(nullptr, CSpatialView::kRedrawMap);
        Pump();
        FlushEvents();
    };
    show(SpatialGrid(1, kRows, kColumns, HalfMeasured()));
    const QImage map = View().grab().toImage();
    // The map must use the preferences' palette widely (over 1000 pixels) and never the node's
    // own.
    const auto [mapChosen, mapOwn] = CountColours(map, View().GetMapRect(), chosen, nodeOwn);
    EXPECT_GT(mapChosen, 1000) << "map";
    EXPECT_EQ(mapOwn, 0) << "map";
    CScrollBarEx& bar = View().GetColourBar();
    const auto [barChosen, barOwn] = CountColours(bar.grab().toImage(), bar.rect(), chosen, nodeOwn);
    EXPECT_GT(barChosen, 100) << "bar";
    EXPECT_EQ(barOwn, 0) << "bar";

    View().Show3DView(true);
    View().RedrawView(nullptr, CSpatialView::kRedrawMap);
    Pump();
    FlushEvents();
    C3DSpatialView& surface = *View().Get3DView();
    const QImage frame = surface.GrabFrame();
    ASSERT_FALSE(frame.isNull());
    const auto [surfaceChosen, surfaceOwn] = CountColours(frame, frame.rect(), chosen, nodeOwn);
    EXPECT_GT(surfaceChosen, 100) << "surface";
    EXPECT_EQ(surfaceOwn, 0) << "surface";
    const int32_t index = View().GetCell(0, 0).m_ColourIndex;
    // This is dereferenced without a check; PaletteColours(kThreshold) above has already expected
    // the palette to exist.
    const QColourPalette& threshold = *GetColourPaletteManager().Find(kThreshold);
    const QPoint at =
        CellCentre(surface, 0, 0, C3DSurface::Height(index, surface.GetSurface().HighestIndex()));
    EXPECT_LE(Distance(frame.pixelColor(at),
                       QColor(threshold.GetRed(index), threshold.GetGreen(index), threshold.GetBlue(index))),
              2);

    // A multi-level scan of one cell with four sub-cells (level 1), in its own view.
    factory.makeSpatialView = [](MessageThread& viewThread) {
        // From here on the views made are multi-level views, so Recording() must not be used.
        return std::make_unique<CSpatialViewZeltp>(viewThread);
    };
    // This is one cell of one row and one column with no plain values; its data comes from the
    // multi-level records below.
    QSpatialScanAddition levels = SpatialGrid(1, 1, 1, {});
    levels.m_Record.m_IsZeltData = 1;
    levels.m_Record.m_ZeltLevel = 1;
    for (uint16_t sub = 0; sub < 4; ++sub) {
        // Each sub-cell gets four 16-bit words, the last two being sub / 2 and sub % 2. Subs 0 to
        // 3 therefore give (0, 0), (0, 1), (1, 0) and (1, 1).
        const std::array<uint16_t, 4> words = {0, 0, static_cast<uint16_t>(sub / 2),
                                               static_cast<uint16_t>(sub % 2)};
        for (const uint16_t word : words) {
            // Each word is written low byte first.
            levels.m_ZeltRecords.push_back(static_cast<uint8_t>(word & 0xFF));
            levels.m_ZeltRecords.push_back(static_cast<uint8_t>(word >> 8));
        }
        const float value = 20.0F + 10.0F * sub;
        uint32_t bits = 0;
        // memcpy copies the float's bits into an integer without breaking aliasing rules. The bits
        // are then appended low byte first, giving the values 20, 30, 40 and 50.
        std::memcpy(&bits, &value, sizeof bits);
        for (int shift = 0; shift < 32; shift += 8) {
            levels.m_ZeltRecords.push_back(static_cast<uint8_t>(bits >> shift));
        }
    }
    // Each call to show opens a new node, so this map shows only the multi-level scan.
    show(levels);
    const auto [levelChosen, levelOwn] =
        CountColours(View().grab().toImage(), View().GetMapRect(), chosen, nodeOwn);
    EXPECT_GT(levelChosen, 1000) << "multi-level map";
    EXPECT_EQ(levelOwn, 0) << "multi-level map";
}

TEST_F(SpatialView3DXvfb, ThePlaneStartsOnTheHighestPointAndTheWheelMovesItAndItsOpacityWithin0To100) {
    C3DSpatialView& view = Show(true);
    // A frame is rendered first so the picture's texture exists before it is checked.
    view.RenderFrame();
    ASSERT_NE(view.GetTexture(), 0u);
    EXPECT_FLOAT_EQ(view.GetMaxHeight(), 0.65F);
    // The plane starts at trunc(max height * 100), in percent. This is the same unit the wheel
    // steps in.
    const int32_t placed = static_cast<int32_t>(std::trunc(view.GetMaxHeight() * 100.0F));
    EXPECT_EQ(view.GetPlaneHeight(), placed);
    EXPECT_FLOAT_EQ(view.GetDrawnPlaneOpacity(), 0.75F);

    struct Step {
        int delta;
        Qt::KeyboardModifiers modifiers;
        int32_t height;
        int32_t opacity;
    };
    // Control raises the height by one per 120 and Shift lowers it, so -360 with Shift gives
    // placed + 1 - 3 = placed - 2. Half notches add up: the first 60 changes nothing and the
    // second adds one. Height is clamped to 0 to 100. No modifier moves the opacity instead: from
    // 75, 40 notches clamp it at 100, then -1 gives 99 and -1000 clamps it at 0.
    const Step steps[] = {
        {120, Qt::ControlModifier, placed + 1, 75}, {-360, Qt::ShiftModifier, placed - 2, 75},
        {60, Qt::ControlModifier, placed - 2, 75}, // half a notch: nothing yet
        {60, Qt::ControlModifier, placed - 1, 75}, // the other half
        {120 * 500, Qt::ControlModifier, 100, 75},  {-120 * 500, Qt::ShiftModifier, 0, 75},
        {120 * 40, Qt::NoModifier, 0, 100},         {-120, Qt::NoModifier, 0, 99},
        {-120 * 1000, Qt::NoModifier, 0, 0},
    };
    for (const Step& step : steps) {
        Wheel(view, step.delta, step.modifiers);
        EXPECT_EQ(view.GetPlaneHeight(), step.height) << step.delta;
        EXPECT_EQ(view.GetPlaneOpacity(), step.opacity) << step.delta;
    }

    // The picture's green quarter over the unmeasured cell (0, 4), at the opacity stored.
    Wheel(view, 120 * 10, Qt::NoModifier);
    // From height 0 and opacity 0, ten notches give opacity 10 and 64 Control notches give height
    // 64.
    Wheel(view, 120 * 64, Qt::ControlModifier);
    const auto planeZ = static_cast<float>(view.GetPlaneHeight()) / 100.0F;
    QImage frame = view.GrabFrame();
    // Green at 10 percent over grey 247 gives 0.9 * 247 ≈ 222 and 0.1 * 255 + 0.9 * 247 ≈ 248.
    EXPECT_LE(Distance(frame.pixelColor(CellCentre(view, 0, 4, planeZ)), QColor(222, 248, 222)), 3);
    Wheel(view, 120 * 90, Qt::NoModifier);
    frame = view.GrabFrame();
    // At opacity 100 the green quarter is drawn unblended.
    EXPECT_LE(Distance(frame.pixelColor(CellCentre(view, 0, 4, planeZ)), QColor(0, 255, 0)), 3);
    EXPECT_EQ(view.GetLastError(), 0);
}

TEST_F(SpatialView3DXvfb, UnderCameraTrackingThePlaneIsDrawnAt75PercentWhateverTheStoredOpacity) {
    auto track = std::make_shared<StillTrack>();
    // The acquirer returns the still track for any name, so starting "camera0" below gets it.
    SetProbeVideoTrackAcquirer([track](const std::string&) { return track; });
    C3DSpatialView& view = Show(true);
    BluePreview preview;
    View().SetProbePreview(&preview);
    // From 75, -65 notches leave a stored opacity of 10.
    Wheel(view, -120 * 65, Qt::NoModifier);
    ASSERT_EQ(view.GetPlaneOpacity(), 10);
    ASSERT_TRUE(mediator->StartProbeVideoTrack("camera0"));
    // Uploads are counted before the grab, so any rise comes from the frame drawn under tracking.
    const int uploads = view.GetTextureUploadCount();
    const QImage frame = view.GrabFrame();
    EXPECT_FLOAT_EQ(view.GetDrawnPlaneOpacity(), 0.75F);
    EXPECT_GT(view.GetTextureUploadCount(), uploads) << "the camera frame is taken at every frame";
    // Blue at 75 percent over grey 247 gives 0.25 * 247 ≈ 62 for red and green, and 0.75 * 255 +
    // 0.25 * 247 ≈ 253 for blue.
    const auto planeZ = static_cast<float>(view.GetPlaneHeight()) / 100.0F;
    // Blue at 75 % over the grey.
    EXPECT_LE(Distance(frame.pixelColor(CellCentre(view, 1, 4, planeZ)), QColor(62, 62, 253)), 3);
    mediator->StopProbeVideoTrack();
    view.GrabFrame();
    // Once tracking stops, the drawn opacity goes back to the stored 10 percent.
    EXPECT_FLOAT_EQ(view.GetDrawnPlaneOpacity(), 0.10F);
}

// The axis of q's turn.
vec3 Axis(const quaternion& q) {
    // The axis is only meaningful for a real turn. The tests check that w is below 0.9999 before
    // asking for it.
    return q.v.Normalized();
}

quaternion Conjugate(const quaternion& q) {
    // For a unit quaternion the conjugate is its inverse.
    return {q.w, -q.v.x, -q.v.y, -q.v.z};
}

// The one axis of the set parallel to `axis` (|dot| near 1), -1 when none is.
int ParallelTo(const vec3& axis, const std::array<vec3, 3>& set) {
    int found = -1;
    for (int i = 0; i < 3; ++i) {
        // An absolute dot product within 1e-3 of 1 counts both parallel and opposite axes. When
        // several axes match, the last one wins.
        if (std::fabs(std::fabs(axis.Dot(set[static_cast<size_t>(i)].Normalized())) - 1.0F) < 1e-3F) {
            found = i;
        }
    }
    return found;
}

TEST_F(SpatialView3DXvfb, AControlDragTurnsAboutOneCameraAxisAndAShiftDragAboutOneObjectAxis) {
    C3DSpatialView& view = Show(false);
    const QPoint centre(view.width() / 2, view.height() / 2);
    const int frames = view.GetFrameCount();
    // The selection count is noted so the press can be shown to select the node in the tree.
    const size_t selected = tree.selected.size();
    QTest::mousePress(&view, Qt::LeftButton, Qt::ControlModifier, centre + QPoint(20, 10));
    // The view holds the mouse from press to release, so moves outside it still reach it.
    EXPECT_TRUE(view.IsCaptured());
    ASSERT_EQ(tree.selected.size(), selected + 1) << "the node follows in the tree";
    EXPECT_EQ(tree.selected.back(), mediator.get());
    QTest::mouseMove(&view, centre + QPoint(70, 40));
    QTest::mouseMove(&view, centre + QPoint(90, 70));
    QTest::mouseRelease(&view, Qt::LeftButton, Qt::ControlModifier, centre + QPoint(90, 70));
    EXPECT_FALSE(view.IsCaptured());
    // At least one frame is drawn for each of the two moves while the button is held.
    EXPECT_GE(view.GetFrameCount(), frames + 2) << "a frame at each move while held";
    const quaternion afterControl = view.GetBall().GetCurrentRotation();
    EXPECT_LT(afterControl.w, 0.9999F) << "the scene turned";
    EXPECT_GE(ParallelTo(Axis(afterControl), view.GetBall().GetCameraAxes()), 0);

    // A free drag tilts the object's axes away from the camera's.
    QTest::mousePress(&view, Qt::LeftButton, Qt::NoModifier, centre);
    // A free drag with no modifiers tilts the object's axes away from the camera's. Without this,
    // the Shift check could not tell the two sets of axes apart.
    QTest::mouseMove(&view, centre + QPoint(-60, 45));
    QTest::mouseRelease(&view, Qt::LeftButton, Qt::NoModifier, centre + QPoint(-60, 45));
    const std::array<vec3, 3> objectAxes = view.GetBall().GetObjectAxes();
    for (const vec3& axis : objectAxes) {
        EXPECT_LT(ParallelTo(axis, view.GetBall().GetCameraAxes()), 0);
    }

    const quaternion before = view.GetBall().GetCurrentRotation();
    QTest::mousePress(&view, Qt::LeftButton, Qt::ShiftModifier, centre + QPoint(30, -20));
    QTest::mouseMove(&view, centre + QPoint(80, 10));
    QTest::mouseRelease(&view, Qt::LeftButton, Qt::ShiftModifier, centre + QPoint(80, 10));
    // current = before x turn
    quaternion turn = Conjugate(before);
    // Since current = before * turn, conj(before) * current leaves just the Shift drag's turn.
    turn *= view.GetBall().GetCurrentRotation();
    // The absolute value is used because q and -q give the same rotation.
    EXPECT_LT(std::fabs(turn.w), 0.9999F);
    EXPECT_GE(ParallelTo(Axis(turn), objectAxes), 0);
    EXPECT_LT(ParallelTo(Axis(turn), view.GetBall().GetCameraAxes()), 0);
    EXPECT_EQ(view.GetLastError(), 0);
}

TEST_F(SpatialView3DXvfb, TheStartTimerUploadsOneTextureAndTheVersionIsLoggedOnce) {
    C3DSpatialView& view = Show(true);
    ASSERT_NE(view.GetTexture(), 0u);
    // Show already created the context, which logged the version line once.
    ASSERT_EQ(VersionLines(), 1);
    EXPECT_GT(view.GetOpenGLVersion(), 1.0);
    for (int round = 0; round < 2; ++round) {
        const int uploads = view.GetTextureUploadCount();
        // The message starts the timer, and the test then fires the timer directly instead of
        // waiting for it.
        view.GetMessageTarget().Send(C3DSpatialView::kStartTimerMessage);
        EXPECT_TRUE(view.IsStartTimerRunning());
        view.OnTimer(C3DSpatialView::kStartTimerId);
        EXPECT_FALSE(view.IsStartTimerRunning());
        // The fired timer uploads exactly one texture and leaves it clean.
        EXPECT_FALSE(view.IsTextureDirty());
        EXPECT_EQ(view.GetTextureUploadCount(), uploads + 1);
        // Frames without the timer keep the texture.
        view.GetMessageTarget().Send(C3DSpatialView::kRedrawMessage);
        // A plain redraw renders without uploading again.
        EXPECT_EQ(view.GetTextureUploadCount(), uploads + 1);
    }
    // After two rounds of timer and redraw the version is still logged only once.
    EXPECT_EQ(VersionLines(), 1);
}

TEST_F(SpatialView3DXvfb, ARightClickOpensTheOwnersMenu50PixelsLowerAndModifierKeysAreTracked) {
    C3DSpatialView& view = Show(false);
    QTest::mouseClick(&view, Qt::RightButton, Qt::ShiftModifier, QPoint(120, 80));
    ASSERT_EQ(Recording().requests.size(), 1u);
    EXPECT_EQ(Recording().requests[0].flags, CSpatialView::kMouseShift);
    EXPECT_EQ(Recording().requests[0].x, 120);
    // The click at (120, 80) becomes a request at (120, 130), 50 pixels lower, with the Shift flag
    // set.
    EXPECT_EQ(Recording().requests[0].y, 130);

    // Key events go to the focused widget, so the view must have focus for the modifier keys to be
    // tracked.
    view.setFocus();
    QTest::keyPress(&view, Qt::Key_Control);
    QTest::keyPress(&view, Qt::Key_Shift);
    EXPECT_TRUE(view.IsControlDown());
    EXPECT_TRUE(view.IsShiftDown());
    QTest::keyRelease(&view, Qt::Key_Control);
    EXPECT_FALSE(view.IsControlDown());
    EXPECT_TRUE(view.IsShiftDown());
    QTest::keyRelease(&view, Qt::Key_Shift);
    EXPECT_FALSE(view.IsShiftDown());
}

} // namespace
} // namespace orv::test
