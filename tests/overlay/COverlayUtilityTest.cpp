#include "overlay/COverlayUtility.h"

#include "core/QOverlayOptions.h"
#include "core/drawing/DrawList.h"
#include "core/drawing/DrawingRecords.h"
#include "core/drawing/OverlayDrawingUtility.h"
#include "overlay/COverlayControlImage.h"
#include "overlay/import/GerberConvert.h"
#include "overlay/import/HPGLConvert.h"
#include "overlay/import/ImportSource.h"
#include "platform/ui/ScriptedPrompt.h"
#include "project/overlays/COverlayControl.h"
#include "tests/app/support/QtTestApplication.h"
#include "tests/core/support/DrawingFixtures.h"
#include "tests/platform/support/ThreadCpuTime.h"
#include "tests/project/support/MediatorFakes.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QImageWriter>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

#include <sys/stat.h>

namespace orv {
namespace {

constexpr QRgb kUntouched = 0xFF808080U;
constexpr QRgb kBlack = 0xFF000000U;
constexpr QRgb kWhite = 0xFFFFFFFFU;

// --- Building drawings -------------------------------------------------------------------------

void Point(DrawList& l, int32_t kind, int32_t x, int32_t y) {
    auto* p = l.Append<DrawPoint_t>(kind);
    p->m_x = x;
    p->m_y = y;
}
void Repeat(DrawList& l, uint16_t xr, uint16_t yr, int16_t xs, int16_t ys) {
    auto* r = l.Append<DrawRepeat_t>(draw_kind::kRepeat);
    r->m_xRepeat = xr;
    r->m_yRepeat = yr;
    r->m_xStep = xs;
    r->m_yStep = ys;
}
DrawSolidCircle_t* Circle(DrawList& l, int32_t x, int32_t y, uint16_t diameter) {
    auto* c = l.Append<DrawSolidCircle_t>(draw_kind::kSolidCircle);
    c->m_x = x;
    c->m_y = y;
    c->m_paramCount = 1;
    c->m_diameter = diameter;
    return c;
}
DrawArc_t* Arc(DrawList& l, QRect box, QPoint from, QPoint to) {
    auto* a = l.Append<DrawArc_t>(draw_kind::kArc);
    a->m_x = box.left();
    a->m_y = box.top();
    a->m_x2 = box.left() + box.width();
    a->m_y2 = box.top() + box.height();
    a->m_startX = from.x();
    a->m_startY = from.y();
    a->m_endX = to.x();
    a->m_endY = to.y();
    return a;
}

// --- Painting onto a picture -------------------------------------------------------------------

// Paints into a grey picture with a 1-pixel black pen, the drawing moved by `at` and scaled.
QImage Paint(const DrawBase_t* drawing, QSize size, QPointF at = {}, double scale = 1.0, bool flipY = false) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(kUntouched);
    QPainter painter(&image);
    painter.setPen(QPen(Qt::black, 0));
    painter.setTransform(QTransform(scale, 0, 0, flipY ? -scale : scale, at.x(), at.y()));
    COverlayUtility::PaintDrawing(painter, drawing);
    return image;
}

QRgb At(const QImage& image, int x, int y) {
    return image.pixel(x, y) | 0xFF000000U;
}

bool AnyNear(const QImage& image, int x, int y, QRgb colour, int radius = 1) {
    for (int dy = -radius; dy <= radius; ++dy) {
        for (int dx = -radius; dx <= radius; ++dx) {
            if (image.valid(x + dx, y + dy) && At(image, x + dx, y + dy) == colour) {
                return true;
            }
        }
    }
    return false;
}

struct Probe {
    int x;
    int y;
    QRgb colour;
};

void ExpectPixels(const QImage& image, const std::vector<Probe>& probes, const std::string& name) {
    for (const Probe& p : probes) {
        EXPECT_EQ(At(image, p.x, p.y), p.colour) << name << " at " << p.x << "," << p.y;
    }
}

// The box of everything painted (not untouched) in device pixels; empty when nothing was.
QRect PaintedBox(const QImage& image) {
    QRect box;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (At(image, x, y) != kUntouched) {
                box |= QRect(x, y, 1, 1);
            }
        }
    }
    return box;
}

// --- Recording what is painted -----------------------------------------------------------------

// Records the painter's calls as the engine receives them, each with the brush it was made with.
class RecordingEngine : public QPaintEngine {
public:
    struct Call {
        std::string what;
        QRectF box;
        QPolygonF points;
        QColor brush; // invalid: hollow
    };
    RecordingEngine() : QPaintEngine(QPaintEngine::AllFeatures) {}
    bool begin(QPaintDevice* /*device*/) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState& /*state*/) override {}
    void drawPixmap(const QRectF& /*r*/, const QPixmap& /*pm*/, const QRectF& /*sr*/) override {}
    Type type() const override { return QPaintEngine::User; }
    void drawRects(const QRectF* rects, int count) override {
        for (int i = 0; i < count; ++i) {
            Record("rect", rects[i], {});
        }
    }
    void drawRects(const QRect* rects, int count) override {
        for (int i = 0; i < count; ++i) {
            Record("rect", QRectF(rects[i]), {});
        }
    }
    void drawEllipse(const QRectF& box) override { Record("ellipse", box, {}); }
    void drawEllipse(const QRect& box) override { Record("ellipse", QRectF(box), {}); }
    void drawPolygon(const QPointF* points, int count, PolygonDrawMode /*mode*/) override {
        Record("polygon", {}, QPolygonF(QList<QPointF>(points, points + count)));
    }
    void drawPolygon(const QPoint* points, int count, PolygonDrawMode mode) override {
        QPolygonF polygon;
        for (int i = 0; i < count; ++i) {
            polygon.append(points[i]);
        }
        drawPolygon(polygon.data(), count, mode);
    }
    void drawLines(const QLineF* lines, int count) override {
        for (int i = 0; i < count; ++i) {
            Record("line", {}, QPolygonF({lines[i].p1(), lines[i].p2()}));
        }
    }
    void drawLines(const QLine* lines, int count) override {
        for (int i = 0; i < count; ++i) {
            Record("line", {}, QPolygonF({QPointF(lines[i].p1()), QPointF(lines[i].p2())}));
        }
    }
    void drawPath(const QPainterPath& path) override { Record("path", path.boundingRect(), {}); }

    std::vector<Call> calls;
    std::function<void()> onFirstCall;

private:
    void Record(const char* what, const QRectF& box, const QPolygonF& points) {
        if (onFirstCall) {
            std::exchange(onFirstCall, nullptr)();
        }
        const QBrush brush = painter()->brush();
        calls.push_back({what, box, points, brush.style() == Qt::NoBrush ? QColor() : brush.color()});
    }
};

class RecordingDevice : public QPaintDevice {
public:
    QPaintEngine* paintEngine() const override { return &engine; }
    mutable RecordingEngine engine;

protected:
    int metric(PaintDeviceMetric metric) const override {
        switch (metric) {
        case PdmWidth:
        case PdmHeight:
            return 1000;
        case PdmWidthMM:
        case PdmHeightMM:
            return 264;
        case PdmNumColors:
            return 256;
        case PdmDepth:
            return 32;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return 96;
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            return static_cast<int>(QPaintDevice::devicePixelRatioFScale());
        }
        return 0;
    }
};

std::vector<RecordingEngine::Call> Record(const DrawBase_t* drawing, std::function<void()> onFirstCall = {}) {
    RecordingDevice device;
    device.engine.onFirstCall = std::move(onFirstCall);
    QPainter painter(&device);
    painter.setPen(QPen(Qt::black, 0));
    COverlayUtility::PaintDrawing(painter, drawing);
    painter.end();
    return device.engine.calls;
}

class COverlayUtilityTest : public testing::QtWidgetTest {};

// --- Painting ----------------------------------------------------------------------------------

TEST_F(COverlayUtilityTest, RepeatBlockPaintsEveryCopyAtItsOffset) {
    DrawList drawing;
    Repeat(drawing, 3, 2, 100, 50);
    Circle(drawing, 0, 0, 20);
    std::vector<QPointF> centres;
    for (const auto& call : Record(drawing.Head())) {
        EXPECT_EQ(call.what, "ellipse");
        EXPECT_EQ(call.brush, QColor(Qt::black));
        centres.push_back(call.box.center());
    }
    EXPECT_EQ(centres, (std::vector<QPointF>{{0, 0}, {100, 0}, {200, 0}, {0, 50}, {100, 50}, {200, 50}}));

    // A repeat inside a block finishes the copies of the block first; a count of 1 opens none.
    DrawList two;
    Repeat(two, 2, 1, 10, 0);
    Circle(two, 0, 0, 4);
    Repeat(two, 1, 1, 0, 0);
    Circle(two, 0, 100, 4);
    centres.clear();
    for (const auto& call : Record(two.Head())) {
        centres.push_back(call.box.center());
    }
    EXPECT_EQ(centres, (std::vector<QPointF>{{0, 0}, {10, 0}, {0, 100}}));
}

TEST_F(COverlayUtilityTest, SolidRectangleIsARectangleUnturnedAndAPolygonTurned) {
    for (uint16_t rotation : {0, 45}) {
        DrawList drawing;
        auto* r = drawing.Append<DrawSolidRectangle_t>(draw_kind::kSolidRectangle);
        r->m_x = 100;
        r->m_y = 50;
        r->m_paramCount = 2;
        r->m_width = 40;
        r->m_height = 20;
        r->m_rotation = rotation;
        const auto calls = Record(drawing.Head());
        ASSERT_EQ(calls.size(), 1U) << rotation;
        EXPECT_EQ(calls[0].brush, QColor(Qt::black));
        if (rotation == 0) {
            EXPECT_EQ(calls[0].what, "rect");
            EXPECT_EQ(calls[0].box, QRectF(80, 40, 40, 20));
        } else {
            EXPECT_EQ(calls[0].what, "polygon");
            // (20, 10) turned by 45 degrees is (7.07, 21.2), truncated.
            EXPECT_EQ(calls[0].points, QPolygonF({{107, 71}, {121, 57}, {93, 29}, {79, 43}}));
        }
    }
}

TEST_F(COverlayUtilityTest, UnpaintedKindsSurviveACopyAndPaintNothing) {
    DrawList drawing;
    Point(drawing, draw_kind::kPoint, 10, 10);
    auto* box = drawing.Append<DrawRect_t>(draw_kind::kRectangle);
    box->m_x2 = 50;
    box->m_y2 = 50;
    const DrawList copy = COverlayUtility::BuildDrawList(drawing.Head(), 1);
    ASSERT_NE(copy.Head(), nullptr);
    ASSERT_NE(copy.Head()->m_next, nullptr);
    EXPECT_TRUE(Record(copy.Head()).empty());
    EXPECT_TRUE(Record(drawing.Head()).empty());
}

// Holes and the gaps between moire rings show what lies under the flash.
TEST_F(COverlayUtilityTest, FlashesHolesThermalsAndMoiresByPixel) {
    struct Case {
        const char* name;
        void (*build)(DrawList&);
        std::vector<Probe> probes;
    };
    const Case cases[] = {
        {"circle, round hole",
         [](DrawList& l) {
             auto* c = Circle(l, 100, 100, 60);
             c->m_paramCount = 2;
             c->m_holeX = 20;
         },
         {{100, 100, kUntouched}, {120, 100, kBlack}, {100, 80, kBlack}, {140, 100, kUntouched}}},
        {"circle, square hole",
         [](DrawList& l) {
             auto* c = Circle(l, 100, 100, 60);
             c->m_paramCount = 3;
             c->m_holeX = 10;
             c->m_holeY = 30;
         },
         {{100, 112, kUntouched}, {108, 100, kBlack}, {140, 100, kUntouched}}},
        {"oval, round hole",
         [](DrawList& l) {
             auto* o = l.Append<DrawSolidOval_t>(draw_kind::kSolidOval);
             o->m_x = o->m_y = 100;
             o->m_paramCount = 3;
             o->m_width = 80;
             o->m_height = 40;
             o->m_holeX = 20;
         },
         {{100, 100, kUntouched}, {130, 100, kBlack}, {100, 130, kUntouched}, {145, 100, kUntouched}}},
        {"oval, square hole",
         [](DrawList& l) {
             auto* o = l.Append<DrawSolidOval_t>(draw_kind::kSolidOval);
             o->m_x = o->m_y = 100;
             o->m_paramCount = 4;
             o->m_width = 80;
             o->m_height = 40;
             o->m_holeX = 30;
             o->m_holeY = 10;
         },
         {{112, 100, kUntouched}, {100, 108, kBlack}, {130, 100, kBlack}}},
        {"rectangle, round hole",
         [](DrawList& l) {
             auto* r = l.Append<DrawSolidRectangle_t>(draw_kind::kSolidRectangle);
             r->m_x = r->m_y = 100;
             r->m_paramCount = 3;
             r->m_width = 80;
             r->m_height = 40;
             r->m_holeX = 20;
         },
         {{100, 100, kUntouched}, {130, 115, kBlack}, {100, 125, kUntouched}}},
        {"rectangle turned 45, square hole",
         [](DrawList& l) {
             auto* r = l.Append<DrawSolidRectangle_t>(draw_kind::kSolidRectangle);
             r->m_x = r->m_y = 100;
             r->m_paramCount = 4;
             r->m_width = 80;
             r->m_height = 40;
             r->m_holeX = 10;
             r->m_holeY = 10;
             r->m_rotation = 45;
         },
         {{100, 100, kUntouched}, {125, 125, kBlack}, {75, 75, kBlack}, {75, 125, kUntouched}}},
        {"hexagon, round hole of radius hole x / 2",
         [](DrawList& l) {
             auto* g = l.Append<DrawSolidPolygon_t>(draw_kind::kSolidPolygon);
             g->m_x = g->m_y = 100;
             g->m_filled = true;
             g->m_paramCount = 4;
             g->m_size = 80;
             g->m_vertexCount = 6;
             g->m_holeX = 40;
         },
         {{100, 100, kUntouched},
          {114, 100, kUntouched},
          {100, 125, kBlack},
          {100, 132, kBlack},
          {100, 137, kUntouched},
          {175, 100, kUntouched}}},
        {"square polygon, square hole, unfilled",
         [](DrawList& l) {
             auto* g = l.Append<DrawSolidPolygon_t>(draw_kind::kSolidPolygon);
             g->m_x = g->m_y = 100;
             g->m_paramCount = 5;
             g->m_size = 80;
             g->m_vertexCount = 4;
             g->m_holeX = 20;
             g->m_holeY = 20;
         },
         {{100, 100, kUntouched}, {100, 125, kUntouched}, {100, 157, kUntouched}}},
        {"thermal: four outlined segments with gaps on the axes",
         [](DrawList& l) {
             auto* t = l.Append<DrawThermal_t>(draw_kind::kThermal);
             t->m_x = t->m_y = 100;
             t->m_outerDiameter = 80;
             t->m_innerDiameter = 60;
             t->m_gapThickness = 10;
         },
         {// the segments' inner parts stay untouched, so do the gaps on the axes
          {125, 125, kUntouched},
          {75, 75, kUntouched},
          {100, 135, kUntouched},
          {135, 100, kUntouched},
          {65, 100, kUntouched},
          {100, 65, kUntouched},
          // the radial edges, one per quarter
          {105, 135, kBlack},
          {65, 105, kBlack},
          {95, 65, kBlack},
          {135, 95, kBlack},
          // the outer circle where a gap is stays open
          {100, 140, kUntouched},
          {140, 100, kUntouched}}},
        {"moire: rings, gaps and the cross-hair",
         [](DrawList& l) {
             auto* m = l.Append<DrawMoire_t>(draw_kind::kMoire);
             m->m_x = m->m_y = 100;
             m->m_outerDiameter = 80;
             m->m_ringThickness = 10;
             m->m_ringGap = 5;
             m->m_maxRings = 3;
             m->m_crossHairLength = 100;
         },
         {{125, 125, kBlack},
          {119, 119, kUntouched},
          {114, 114, kBlack},
          {109, 109, kUntouched},
          {103, 103, kBlack},
          {145, 100, kBlack},
          {100, 55, kBlack},
          {145, 145, kUntouched}}},
    };
    for (const Case& c : cases) {
        DrawList drawing;
        c.build(drawing);
        ExpectPixels(Paint(drawing.Head(), QSize(200, 200)), c.probes, c.name);
    }
}

TEST_F(COverlayUtilityTest, ThermalSegmentsAreOutlined) {
    DrawList drawing;
    auto* t = drawing.Append<DrawThermal_t>(draw_kind::kThermal);
    t->m_x = t->m_y = 100;
    t->m_outerDiameter = 80;
    t->m_innerDiameter = 60;
    t->m_gapThickness = 10;
    const QImage image = Paint(drawing.Head(), QSize(200, 200));
    // Both arcs of every segment, at 45 degrees in each quarter.
    for (const auto& [sx, sy] : {std::pair(1, 1), std::pair(-1, 1), std::pair(-1, -1), std::pair(1, -1)}) {
        EXPECT_TRUE(AnyNear(image, 100 + sx * 28, 100 + sy * 28, kBlack)) << sx << "," << sy;
        EXPECT_TRUE(AnyNear(image, 100 + sx * 21, 100 + sy * 21, kBlack)) << sx << "," << sy;
    }
}

// The painted pixels as offsets of their centres from the picture's centre.
std::vector<QPointF> PaintedOffsets(const QImage& image) {
    std::vector<QPointF> offsets;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (At(image, x, y) != kUntouched) {
                offsets.emplace_back(x + 0.5 - image.width() / 2.0, y + 0.5 - image.height() / 2.0);
            }
        }
    }
    return offsets;
}

// How many of the offsets, mapped, find no painted pixel within one pixel of where they land.
int Unmatched(const std::vector<QPointF>& offsets, const QTransform& map, const QImage& image) {
    int missing = 0;
    for (const QPointF& offset : offsets) {
        const QPointF to = map.map(offset);
        if (!AnyNear(image, static_cast<int>(std::floor(to.x() + image.width() / 2.0)),
                     static_cast<int>(std::floor(to.y() + image.height() / 2.0)), kBlack)) {
            ++missing;
        }
    }
    return missing;
}

// An arc stays on its side of the chord whatever the mapping mirrors or the drawing is turned: each
// picture is the plain one mirrored and turned.
TEST_F(COverlayUtilityTest, ArcsKeepTheirSideUnderEveryMirrorAndQuarterTurn) {
    DrawList drawing;
    // From 100 degrees to 10 degrees of an ellipse, clockwise with y up: the short way round.
    Arc(drawing, QRect(-40, -20, 80, 40), {-7, 40}, {40, 7});
    const QSize size(160, 160);
    const QPointF centre(80, 80);
    const QImage plain = Paint(drawing.Head(), size, centre, 1.5, true);
    const std::vector<QPointF> plainPixels = PaintedOffsets(plain);
    ASSERT_GT(plainPixels.size(), 40U);
    // The plain arc lies above the chord's left end and right of its top: the upper right of the box.
    for (const QPointF& offset : plainPixels) {
        EXPECT_TRUE(offset.x() > -15 && offset.y() < 5) << offset.x() << "," << offset.y();
    }
    for (int turns = 0; turns < 4; ++turns) {
        const DrawList turned = COverlayUtility::BuildDrawList(drawing.Head(), turns);
        for (const auto& [mirrorX, mirrorY] :
             {std::pair(1, 1), std::pair(-1, 1), std::pair(1, -1), std::pair(-1, -1)}) {
            SCOPED_TRACE(std::to_string(turns) + " turns, mirror " + std::to_string(mirrorX) + "," +
                         std::to_string(mirrorY));
            QImage image(size, QImage::Format_RGB32);
            image.fill(kUntouched);
            QPainter painter(&image);
            painter.setPen(QPen(Qt::black, 0));
            painter.setTransform(QTransform(1.5 * mirrorX, 0, 0, -1.5 * mirrorY, centre.x(), centre.y()));
            COverlayUtility::PaintDrawing(painter, turned.Head());
            painter.end();
            // A turn by +1 takes drawing (x, y) to (-y, x); with y up on the picture that is a quarter
            // turn counter-clockwise: picture offset (u, v) to (v, -u).
            QTransform expected;
            for (int i = 0; i < turns; ++i) {
                expected = expected * QTransform(0, -1, 1, 0, 0, 0);
            }
            expected = expected * QTransform(mirrorX, 0, 0, mirrorY, 0, 0);
            const std::vector<QPointF> pixels = PaintedOffsets(image);
            EXPECT_LE(Unmatched(plainPixels, expected, image), static_cast<int>(plainPixels.size() / 50));
            EXPECT_LE(Unmatched(pixels, expected.inverted(), plain), static_cast<int>(pixels.size() / 50));
        }
    }
    // The same rays on one point make the whole ellipse.
    DrawList whole;
    Arc(whole, QRect(-10, -10, 20, 20), {10, 0}, {10, 0});
    EXPECT_EQ(PaintedBox(Paint(whole.Head(), QSize(120, 120), QPointF(60, 60), 2.5)), QRect(35, 35, 51, 51));
}

// Polygon flashes: the vertices on the circle of the outer diameter, the first at the rotation
// angle, the hole open.
TEST_F(COverlayUtilityTest, PolygonFlashesHaveTheirOuterDiameterRotationAndHole) {
    struct Case {
        uint16_t vertices;
        uint16_t rotation;
    };
    const Case cases[] = {{3, 0}, {4, 45}, {6, 30}, {10, 18}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.vertices) + " vertices");
        DrawList drawing;
        auto* g = drawing.Append<DrawSolidPolygon_t>(draw_kind::kSolidPolygon);
        g->m_flag = g->m_filled = true;
        g->m_paramCount = 4;
        g->m_size = 80;
        g->m_vertexCount = c.vertices;
        g->m_rotation = c.rotation;
        g->m_holeX = 16;
        const QImage image = Paint(drawing.Head(), QSize(120, 120), QPointF(60, 60), 1.0, true);
        // Within the circle of radius 40 and reaching it at the first vertex (y up on the picture).
        EXPECT_TRUE(QRect(19, 19, 83, 83).contains(PaintedBox(image)));
        const double first = c.rotation * std::numbers::pi / 180.0;
        EXPECT_TRUE(AnyNear(image, static_cast<int>(60 + 38 * std::cos(first)),
                            static_cast<int>(60 - 38 * std::sin(first)), kBlack));
        // Between two vertices the edge runs at the apothem: beyond it nothing is painted.
        const double between = first + std::numbers::pi / c.vertices;
        const double apothem = 40 * std::cos(std::numbers::pi / c.vertices);
        EXPECT_EQ(At(image, static_cast<int>(60 + (apothem + 3) * std::cos(between)),
                     static_cast<int>(60 - (apothem + 3) * std::sin(between))),
                  kUntouched);
        // The hole (diameter 16) shows what is under it; the copper round it is painted.
        EXPECT_EQ(At(image, 60, 60), kUntouched);
        EXPECT_EQ(At(image, 60, 60 - 11), kBlack);
    }
}

// Clear polarity paints in the background over what came before; dark paints again after it. An
// obround has straight sides and round ends.
TEST_F(COverlayUtilityTest, ClearPolarityAndObrounds) {
    DrawList drawing;
    Circle(drawing, 0, 0, 40);
    Point(drawing, draw_kind::kPoint, kClearPolarityMarkerX, 0);
    Circle(drawing, 0, 0, 20);
    Point(drawing, draw_kind::kMoveTo, -30, 30);
    Point(drawing, draw_kind::kLineTo, 30, 30); // a clear track over nothing
    Point(drawing, draw_kind::kPoint, 0, 0);
    Circle(drawing, 30, 0, 6);
    auto* o = drawing.Append<DrawSolidOval_t>(draw_kind::kSolidOval);
    o->m_x = 0;
    o->m_y = -40;
    o->m_paramCount = 2;
    o->m_width = 60;
    o->m_height = 20;
    QImage image(120, 120, QImage::Format_RGB32);
    image.fill(kUntouched);
    QPainter painter(&image);
    const QPen pen(Qt::black, 0);
    painter.setPen(pen);
    painter.setTransform(QTransform(1, 0, 0, 1, 60, 60));
    COverlayUtility::PaintDrawing(painter, drawing.Head());
    EXPECT_EQ(painter.pen(), pen);
    painter.end();
    ExpectPixels(image,
                 {{60, 60, kWhite},          // the clear pad knocks the middle out
                  {60 + 15, 60, kBlack},     // the ring of the dark pad stays
                  {60, 90, kWhite},          // the clear track
                  {90, 60, kBlack},          // dark again
                  {60 + 22, 20 + 9, kBlack}, // the obround's straight side reaches where an ellipse does not
                  {60 + 29, 20 + 9, kUntouched}}, // its end is round
                 "polarity and obround");
    // A run of the drawing painted on its own starts with the polarity it has in the whole.
    const std::vector<const DrawBase_t*> runs = COverlayUtility::FindSelfContainedRuns(drawing.Head());
    for (const DrawBase_t* start : runs) {
        if (start->m_kind == draw_kind::kMoveTo) {
            EXPECT_NE(start, drawing.Head()->m_next->m_next->m_next) << "a run starts inside the clear part";
        }
    }
}

// A filled area (a Gerber region or outline) is its contours filled, each on its own, with no outline:
// arcs stored either way round follow the edge, a move to where the edge stands goes on with it, an
// area of no width leaves nothing, a clear one knocks out what lies under it, and
// the drawing's runs never split one.
TEST_F(COverlayUtilityTest, FilledAreasAreTheirContoursFilled) {
    DrawList drawing;
    auto begin = [&] { Point(drawing, draw_kind::kPoint, kFilledAreaBeginX, 0); };
    auto end = [&] { Point(drawing, draw_kind::kPoint, kFilledAreaEndX, 0); };
    Point(drawing, draw_kind::kMoveTo, 0, 0); // a track the clear area crosses
    Point(drawing, draw_kind::kLineTo, 100, 0);
    begin();
    // Square from (-40, -40) to (-10, -10), then a half disc of radius 20 about (40, -30) closed by
    // its diameter, its arc stored from the far end (as the importer stores a counter-clockwise arc)
    // and followed by the importer's move to the arc's end.
    Point(drawing, draw_kind::kMoveTo, -40, -40);
    Point(drawing, draw_kind::kLineTo, -10, -40);
    Point(drawing, draw_kind::kLineTo, -10, -10);
    Point(drawing, draw_kind::kLineTo, -40, -10);
    Point(drawing, draw_kind::kLineTo, -40, -40);
    Point(drawing, draw_kind::kMoveTo, 20, -30);
    Arc(drawing, QRect(20, -50, 40, 40), QPoint(60, -30), QPoint(20, -30));
    Point(drawing, draw_kind::kMoveTo, 60, -30);
    Point(drawing, draw_kind::kLineTo, 20, -30);
    // A sliver of no width.
    Point(drawing, draw_kind::kMoveTo, -40, 30);
    Point(drawing, draw_kind::kLineTo, 40, 30);
    Point(drawing, draw_kind::kLineTo, 40, 30);
    end();
    Point(drawing, draw_kind::kPoint, kClearPolarityMarkerX, 0);
    begin();
    Point(drawing, draw_kind::kMoveTo, 45, -5);
    Point(drawing, draw_kind::kLineTo, 55, -5);
    Point(drawing, draw_kind::kLineTo, 55, 5);
    Point(drawing, draw_kind::kLineTo, 45, 5);
    end();
    const QImage image = Paint(drawing.Head(), QSize(120, 120), QPointF(60, 60));
    ExpectPixels(image,
                 {{60 - 25, 60 - 25, kBlack},     // inside the square
                  {60 - 40, 60 - 25, kBlack},     // on its edge
                  {60 - 45, 60 - 25, kUntouched}, // no outline beyond it
                  {60 + 40, 60 - 40, kBlack},     // inside the half disc
                  {60 + 40, 60 - 20, kUntouched}, // the other half stays empty
                  {60 + 0, 60 + 30, kUntouched},  // the sliver
                  {60 + 30, 60, kBlack},          // the track
                  {60 + 50, 60, kWhite}},         // knocked out by the clear area
                 "filled areas");
    // Runs start at the first area's marker and at the clear marker, never inside an area.
    const std::vector<const DrawBase_t*> runs = COverlayUtility::FindSelfContainedRuns(drawing.Head());
    ASSERT_EQ(runs.size(), 3U);
    EXPECT_EQ(runs[1], drawing.Head()->m_next->m_next);
    EXPECT_EQ(static_cast<const DrawPoint_t*>(runs[2])->m_x, kClearPolarityMarkerX);
}

TEST_F(COverlayUtilityTest, PaintedPixelsLieInsideTheExtent) {
    DrawList hexagon;
    auto* g = hexagon.Append<DrawSolidPolygon_t>(draw_kind::kSolidPolygon);
    g->m_x = 10;
    g->m_y = -20;
    g->m_filled = true;
    g->m_paramCount = 3;
    g->m_size = 100;
    g->m_vertexCount = 6;
    g->m_rotation = 17;

    DrawList block;
    Repeat(block, 3, 2, 60, 40);
    Circle(block, 20, 20, 20);
    Point(block, draw_kind::kMoveTo, 0, 0);
    Point(block, draw_kind::kLineTo, 30, 10);
    const DrawList turned = COverlayUtility::BuildDrawList(block.Head(), -1);

    for (const DrawBase_t* drawing : {hexagon.Head(), turned.Head()}) {
        const bool circles = drawing == turned.Head();
        DrawExtentPoint minimum;
        DrawExtentPoint maximum;
        COverlayUtility::GetDrawListExtent(drawing, minimum, maximum);
        const QPoint at(150, 250);
        const QImage image = Paint(drawing, QSize(300, 400), at);
        const QRect painted = PaintedBox(image);
        const QRect extent(QPoint(minimum.x, minimum.y) + at, QPoint(maximum.x, maximum.y) + at);
        ASSERT_FALSE(painted.isEmpty());
        EXPECT_TRUE(extent.contains(painted))
            << "extent " << extent.x() << "," << extent.y() << " " << extent.width() << "x" << extent.height()
            << "; painted " << painted.x() << "," << painted.y() << " " << painted.width() << "x"
            << painted.height();
        if (circles) {
            // Every copy painted, the far ones too: the painting reaches each side of the extent.
            EXPECT_LE(painted.left() - extent.left(), 1);
            EXPECT_LE(extent.right() - painted.right(), 1);
            EXPECT_LE(painted.top() - extent.top(), 1);
            EXPECT_LE(extent.bottom() - painted.bottom(), 1);
        }
    }
}

// Near the limit of a paint the painter, the extent and the count charge alike: a block whose copies
// fit exactly is painted and measured with its far copy; one primitive more before it and the block
// is painted once, and measured so.
TEST_F(COverlayUtilityTest, AtThePaintLimitTheExtentMeasuresWhatIsPainted) {
    constexpr uint64_t kBlock = 20;
    for (const uint64_t over : {uint64_t{0}, uint64_t{1}}) {
        DrawList drawing;
        const uint64_t filler = kMaxPaintedPrimitives - 2 * kBlock + over;
        for (uint64_t i = 0; i < filler; ++i) {
            Point(drawing, draw_kind::kMoveTo, 0, 0);
        }
        Repeat(drawing, 2, 1, 100, 0);
        for (uint64_t i = 0; i < kBlock; ++i) {
            Circle(drawing, 5, 5, 4);
        }
        DrawExtentPoint minimum;
        DrawExtentPoint maximum;
        COverlayUtility::GetDrawListExtent(drawing.Head(), minimum, maximum);
        int farCopies = 0;
        for (const auto& call : Record(drawing.Head())) {
            farCopies += call.what == "ellipse" && call.box.left() > 50 ? 1 : 0;
        }
        EXPECT_EQ(farCopies, over == 0 ? static_cast<int>(kBlock) : 0) << over;
        EXPECT_EQ(maximum.x, over == 0 ? 107 : 7) << over;
        EXPECT_EQ(CountPaintedPrimitives(drawing.Head()), filler + (over == 0 ? 2 : 1) * kBlock) << over;
    }
}

TEST_F(COverlayUtilityTest, HostileDrawingsPaintInBoundedTime) {
    DrawList drawing;
    for (uint16_t vertices : {0, 1, 2}) {
        auto* g = drawing.Append<DrawSolidPolygon_t>(draw_kind::kSolidPolygon);
        g->m_x = g->m_y = 50;
        g->m_filled = true;
        g->m_paramCount = 4;
        g->m_size = 60;
        g->m_vertexCount = vertices;
        g->m_holeX = 10;
    }
    EXPECT_TRUE(PaintedBox(Paint(drawing.Head(), QSize(100, 100))).isEmpty());

    // A gap wider than the ring, moire rings without end, a repeat of 2^32 copies, empty boxes.
    auto* t = drawing.Append<DrawThermal_t>(draw_kind::kThermal);
    t->m_x = t->m_y = 50;
    t->m_outerDiameter = 20;
    t->m_innerDiameter = 10;
    t->m_gapThickness = 60000;
    for (const auto& [thickness, gap] : {std::pair(0, 0), std::pair(1, 0), std::pair(0, 1)}) {
        auto* m = drawing.Append<DrawMoire_t>(draw_kind::kMoire);
        m->m_x = m->m_y = 50;
        m->m_outerDiameter = 65535;
        m->m_ringThickness = static_cast<uint16_t>(thickness);
        m->m_ringGap = static_cast<uint16_t>(gap);
        m->m_maxRings = 65535;
        m->m_crossHairLength = 65535;
    }
    auto* e = drawing.Append<DrawRect_t>(draw_kind::kEllipse);
    e->m_x = e->m_x2 = 5;
    Arc(drawing, QRect(5, 5, 0, 0), {5, 5}, {5, 5});
    Circle(drawing, 5, 5, 0);
    auto* r = drawing.Append<DrawSolidRectangle_t>(draw_kind::kSolidRectangle);
    r->m_rotation = 30;
    Repeat(drawing, 65535, 65535, 1, 1);
    Circle(drawing, 20, 20, 6);
    // Step-and-repeat at a large count around a block of flashes: copies times block size count.
    Repeat(drawing, 100, 100, 3, 3);
    for (int i = 0; i < 4000; ++i) {
        Circle(drawing, i % 100, i / 100, 4);
    }
    Repeat(drawing, 1, 1, 0, 0);
    // The work is judged by this thread's processor time, which load does not stretch.
    const auto started = test::ThreadCpuTime();
    Paint(drawing.Head(), QSize(100, 100));
    // Also with every ring inside the picture.
    Paint(drawing.Head(), QSize(100, 100), QPointF(50, 50), 0.0015);
    EXPECT_LT(test::ThreadCpuTime() - started, std::chrono::seconds(4));
    // The oversized block's first copy only.
    const auto calls = Record(drawing.Head());
    int smallCircles = 0;
    for (const auto& call : calls) {
        smallCircles += call.what == "ellipse" && call.box == QRectF(17, 17, 6, 6) ? 1 : 0;
    }
    EXPECT_EQ(smallCircles, 1);
}

TEST_F(COverlayUtilityTest, PenTransformAndBrushAreTheCallersAfterwards) {
    DrawList drawing = fake::EveryKindList();
    QImage image(100, 100, QImage::Format_RGB32);
    QPainter painter(&image);
    const QPen pen(Qt::red, 3);
    const QBrush brush(Qt::green);
    const QTransform transform(0.5, 0, 0, 0.5, 10, 10);
    painter.setPen(pen);
    painter.setBrush(brush);
    painter.setTransform(transform);
    COverlayUtility::PaintDrawing(painter, drawing.Head());
    EXPECT_EQ(painter.pen(), pen);
    EXPECT_EQ(painter.brush(), brush);
    EXPECT_EQ(painter.transform(), transform);
}

// --- The owner's drawing and failures ----------------------------------------------------------

class OverlayOwner : public test::TestMediator {
public:
    QOverlayOptions* GetOverlayOptions() override { return &overlay; }
    QOverlayOptions overlay;
};

TEST_F(COverlayUtilityTest, WithoutADrawingTheOwnersIsPaintedAndItsFailureReportedOnce) {
    auto prompt = std::make_shared<ScriptedPrompt>();
    ScopedPromptInstall install(prompt);
    OverlayOwner owner;
    DrawList line;
    Point(line, draw_kind::kMoveTo, 10, 50);
    Point(line, draw_kind::kLineTo, 90, 50);
    const std::vector<uint8_t> blob = fake::WrittenRecords(line.Head());
    owner.overlay.SetDrawBlob(blob.data(), static_cast<uint32_t>(blob.size()));
    COverlayUtility utility;
    EXPECT_EQ(utility.GetOverlayId(), -1);
    utility.SetOwner(&owner);

    QImage image(100, 100, QImage::Format_RGB32);
    image.fill(kUntouched);
    {
        QPainter painter(&image);
        painter.setPen(QPen(Qt::black, 0));
        utility.PaintDrawList(painter, 0, nullptr);
    }
    EXPECT_EQ(At(image, 50, 50), kBlack);

    // A blob that does not read back: the painting ends, one box after it however often it fails.
    const std::vector<uint8_t> cut(blob.begin(), blob.end() - 3);
    owner.overlay.SetDrawBlob(cut.data(), static_cast<uint32_t>(cut.size()));
    {
        QPainter painter(&image);
        utility.PaintDrawList(painter, 0, nullptr);
        utility.PaintDrawList(painter, 0, nullptr);
        EXPECT_TRUE(prompt->Texts().empty()); // not while painting
    }
    ASSERT_TRUE(testing::ProcessEventsUntil([&] { return !prompt->Texts().empty(); }));
    testing::FlushEvents();
    EXPECT_EQ(prompt->Texts(), std::vector<std::string>{"Failed in painting overlay."});
}

TEST_F(COverlayUtilityTest, ReleasingTheControlsCachesDuringAnotherHoldersPaintIsSafe) {
    COverlayControl control;
    DrawList drawing;
    Repeat(drawing, 4, 4, 10, 10);
    Circle(drawing, 0, 0, 4);
    control.SetPcbDrawing(drawing.Head());
    std::shared_ptr<const DrawList> held = control.GetDrawList();
    const auto calls = Record(held->Head(), [&] { control.ReleaseCaches(); });
    EXPECT_EQ(calls.size(), 16U);
    EXPECT_NE(control.GetDrawList(), held);
}

// --- Imported files at a known scale ------------------------------------------------------------

TEST_F(COverlayUtilityTest, HandWrittenDrawingFilesMatchTheirPixelTables) {
    struct Case {
        const char* file;
        bool gerber;
        QPointF at;
        double scale;
        std::vector<Probe> probes;
    };
    const Case cases[] = {
        // M 100,100; L 200,100; L 200,-100 at half size, moved down by 100.
        {"trailing_incremental.gbr",
         true,
         {0, 100},
         0.5,
         {{75, 150, kBlack},
          {100, 100, kBlack},
          {100, 60, kBlack},
          {75, 100, kUntouched},
          {120, 150, kUntouched}}},
        // SR 3,2 25,50 of a line (0,0)-(254,0): the rows at y 0 and 50, the last copy reaching 304.
        {"step_repeat.gbr",
         true,
         {10, 10},
         0.5,
         {{12, 10, kBlack},
          {160, 10, kBlack},
          {160, 35, kBlack},
          {12, 35, kBlack},
          {100, 22, kUntouched},
          {166, 10, kUntouched}}},
        // Lines, a circle of radius 10 about (200, 0) and the quarter arc about (200, 200) from its
        // right to its top.
        {"plotter.plt",
         false,
         {10, 20},
         1.0,
         {{60, 20, kBlack},
          {110, 70, kBlack},
          {160, 70, kBlack},
          {220, 20, kBlack},
          {213, 23, kUntouched},
          {260, 220, kBlack},
          {281, 149, kBlack},
          {281, 291, kUntouched},
          {110, 220, kUntouched}}},
    };
    auto prompt = std::make_shared<ScriptedPrompt>();
    ScopedPromptInstall install(prompt);
    for (const Case& c : cases) {
        const std::string path = std::string(ORV_DRAWING_TEST_DATA) + "/" + c.file;
        std::unique_ptr<ImportFileSource> source = ImportFileSource::Open(path);
        ASSERT_NE(source, nullptr) << path;
        const DrawList drawing = c.gerber ? GerberConvert(*source) : HPGLConvert(*source);
        const QImage image = Paint(drawing.Head(), QSize(330, 340), c.at, c.scale);
        for (const Probe& p : c.probes) {
            // Lines of one pixel land within a pixel of where the arithmetic puts them.
            if (p.colour == kBlack) {
                EXPECT_TRUE(AnyNear(image, p.x, p.y, kBlack)) << c.file << " at " << p.x << "," << p.y;
            } else {
                EXPECT_EQ(At(image, p.x, p.y), p.colour) << c.file << " at " << p.x << "," << p.y;
            }
        }
    }
}

// Read in place from its records, turned or not, a drawing paints the very pixels its list read back
// from those records paints: every drawing file of the import tests and a drawing of every kind, each
// quarter turn either way, also onto a picture with an alpha channel as the editor renders.
TEST_F(COverlayUtilityTest, DrawingReadInPlacePaintsTheSamePixelsAsItsList) {
    std::vector<std::pair<std::string, std::vector<uint8_t>>> drawings{{"every kind", fake::EveryKindBlob()}};
    auto prompt = std::make_shared<ScriptedPrompt>();
    ScopedPromptInstall install(prompt);
    for (const char* file :
         {"apertures.gbr", "arcs.gbr", "encoded.plt", "ignored_codes.gbr", "include.gbr",
          "include_macros.gbr", "macros.gbr", "parameters_only.plt", "plotter.plt", "scaled.plt",
          "step_repeat.gbr", "trailing_incremental.gbr", "x2_attributes.gbr"}) {
        const std::string path = std::string(ORV_DRAWING_TEST_DATA) + "/" + file;
        std::unique_ptr<ImportFileSource> source = ImportFileSource::Open(path);
        ASSERT_NE(source, nullptr) << path;
        const bool plot = std::string(file).ends_with(".plt");
        const DrawList drawing = plot ? HPGLConvert(*source) : GerberConvert(*source);
        drawings.emplace_back(file, fake::WrittenRecords(drawing.Head()));
    }
    for (const auto& [name, records] : drawings) {
        const DrawRecordView stored(std::make_shared<const std::vector<uint8_t>>(records));
        QCharArrayDataReader reader(records.data(), static_cast<uint32_t>(records.size()));
        const DrawList list = QOverlayOptions::LoadList(reader);
        for (int32_t turns = -3; turns <= 3; ++turns) {
            const DrawRecordView view = stored.Turned(turns);
            const DrawList turned = COverlayUtility::BuildDrawList(list.Head(), turns);
            DrawExtentPoint minimum;
            DrawExtentPoint maximum;
            GetDrawListExtent(turned.Head(), minimum, maximum);
            const double span = std::max({1, maximum.x - minimum.x, maximum.y - minimum.y});
            for (const QImage::Format format : {QImage::Format_RGB32, QImage::Format_ARGB32_Premultiplied}) {
                auto paint = [&](const std::function<void(QPainter&)>& paintDrawing) {
                    QImage image(QSize(240, 240), format);
                    image.fill(kUntouched);
                    QPainter painter(&image);
                    painter.setPen(QPen(Qt::black, 0));
                    painter.setTransform(QTransform(220.0 / span, 0, 0, -220.0 / span,
                                                    10.0 - minimum.x * 220.0 / span,
                                                    230.0 + minimum.y * 220.0 / span));
                    paintDrawing(painter);
                    painter.end();
                    return image;
                };
                const QImage fromList =
                    paint([&](QPainter& painter) { COverlayUtility::PaintDrawing(painter, turned.Head()); });
                const QImage inPlace = paint([&](QPainter& painter) {
                    EXPECT_TRUE(COverlayUtility::PaintDrawing(painter, view, {}));
                });
                EXPECT_EQ(PaintedBox(fromList).isEmpty(), list.IsEmpty()) << name << " turned " << turns;
                EXPECT_EQ(inPlace, fromList) << name << " turned " << turns << " format " << format;
            }
        }
    }
}

// --- Pictures -----------------------------------------------------------------------------------

QByteArray Encoded(QSize size, const char* format) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor(30, 120, 60));
    QPainter(&image).fillRect(0, 0, size.width() / 2, size.height(), QColor(200, 180, 40));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(QImageWriter(&buffer, format).write(image));
    return bytes;
}

std::string WriteFile(const QTemporaryDir& dir, const char* name, const QByteArray& bytes) {
    const QString path = dir.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return path.toStdString();
}

uint32_t Crc32(const QByteArray& bytes) {
    uint32_t crc = 0xFFFFFFFFU;
    for (const char byte : bytes) {
        crc ^= static_cast<uint8_t>(byte);
        for (int i = 0; i < 8; ++i) {
            crc = (crc >> 1) ^ (0xEDB88320U & (0U - (crc & 1U)));
        }
    }
    return ~crc;
}

// A PNG whose header claims 50,000 x 50,000 pixels and holds none.
QByteArray HugePngHeader() {
    QByteArray chunk("IHDR");
    for (uint32_t side : {50000U, 50000U}) {
        for (int shift = 24; shift >= 0; shift -= 8) {
            chunk.append(static_cast<char>((side >> shift) & 0xFF));
        }
    }
    chunk.append(QByteArray::fromHex("0802000000"));
    QByteArray png = QByteArray::fromHex("89504E470D0A1A0A0000000D");
    png.append(chunk);
    const uint32_t crc = Crc32(chunk);
    for (int shift = 24; shift >= 0; shift -= 8) {
        png.append(static_cast<char>((crc >> shift) & 0xFF));
    }
    return png;
}

TEST_F(COverlayUtilityTest, LargePicturesAreStoredAsAnEightHundredBySixHundredJpeg) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    struct Case {
        QSize size;
        const char* format;
        bool shrunk;
    };
    const Case cases[] = {{{1000, 600}, "jpg", true}, {{800, 600}, "png", false}, {{600, 801}, "bmp", true}};
    for (const Case& c : cases) {
        const QByteArray file = Encoded(c.size, c.format);
        const std::string path = WriteFile(dir, "picture", file);
        COverlayUtility utility;
        ASSERT_TRUE(utility.LoadPictureFile(path)) << c.format;
        EXPECT_EQ(utility.GetPicture().size(), c.size);
        EXPECT_EQ(utility.GetLoadedFileSize(), static_cast<uint32_t>(file.size()));
        const std::vector<uint8_t>& stored = utility.GetPictureBytes();
        if (!c.shrunk) {
            EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(stored.data()),
                                 static_cast<qsizetype>(stored.size())),
                      file);
            continue;
        }
        ASSERT_GE(stored.size(), 2U);
        EXPECT_EQ(stored[0], 0xFF); // a JPEG
        EXPECT_EQ(stored[1], 0xD8);
        const QImage decoded = QImage::fromData(stored.data(), static_cast<int>(stored.size()));
        EXPECT_EQ(decoded.size(), QSize(800, 600));
        // Stretched whole: the left half is yellow, the right half green.
        EXPECT_GT(decoded.pixelColor(200, 300).red(), 150);
        EXPECT_LT(decoded.pixelColor(600, 300).red(), 80);
    }
}

TEST_F(COverlayUtilityTest, HostilePicturesFailAndKeepThePreviousPicture) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray good = Encoded({80, 60}, "png");
    COverlayUtility utility;
    ASSERT_TRUE(utility.LoadPictureFile(WriteFile(dir, "good.png", good)));
    const std::vector<uint8_t> bytes = utility.GetPictureBytes();
    const qint64 picture = utility.GetPicture().cacheKey();

    QByteArray corrupt = Encoded({100, 100}, "jpg");
    corrupt.truncate(corrupt.size() / 3);
    corrupt.append(QByteArray(64, '\x5A'));
    const std::string fifo = dir.filePath("fifo").toStdString();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string paths[] = {
        WriteFile(dir, "corrupt.jpg", corrupt),
        WriteFile(dir, "header.png", HugePngHeader()),
        WriteFile(dir, "empty.jpg", {}),
        dir.filePath("missing.jpg").toStdString(),
        fifo,
        dir.path().toStdString(),
    };
    for (const std::string& path : paths) {
        EXPECT_FALSE(utility.LoadPictureFile(path)) << path;
        EXPECT_EQ(utility.GetPictureBytes(), bytes) << path;
        EXPECT_EQ(utility.GetPicture().cacheKey(), picture) << path;
    }
}

// A picture over the decoding limit is refused by its header's size, which the refusal names beside
// the limit; just over the limit never reads as at it.
TEST_F(COverlayUtilityTest, APictureOverTheLimitIsRefusedWithItsSize) {
    COverlayUtility utility;
    QByteArray jpeg = Encoded({16, 16}, "jpg");
    const qsizetype frame = jpeg.indexOf(QByteArray::fromHex("FFC0"));
    ASSERT_GE(frame, 0);
    // The frame header's height and width, big-endian.
    jpeg[frame + 5] = static_cast<char>(10000 >> 8);
    jpeg[frame + 6] = static_cast<char>(10000 & 0xFF);
    jpeg[frame + 7] = static_cast<char>(10001 >> 8);
    jpeg[frame + 8] = static_cast<char>(10001 & 0xFF);
    EXPECT_EQ(utility.LoadPicture(jpeg.toStdString()), COverlayUtility::PictureLoad::kTooLarge);
    EXPECT_EQ(utility.GetRefusedPictureSize(), QSize(10001, 10000));
    EXPECT_TRUE(utility.GetPicture().isNull());
    EXPECT_EQ(COverlayUtility::TooManyPixelsText(utility.GetRefusedPictureSize()),
              "This picture is 10001 x 10000 pixels (100.1 megapixels): Orvilant reads pictures of up to 100 "
              "megapixels. Import a smaller copy of it.");
}

// A decoding whose import was cancelled stops at its next read and changes nothing.
TEST_F(COverlayUtilityTest, ACancelledDecodingKeepsThePreviousPicture) {
    COverlayUtility utility;
    const QByteArray first = Encoded({80, 60}, "png");
    ASSERT_EQ(utility.LoadPicture(first.toStdString()), COverlayUtility::PictureLoad::kLoaded);
    const std::atomic<bool> cancelled{true};
    EXPECT_EQ(utility.LoadPicture(Encoded({100, 100}, "jpg").toStdString(), &cancelled),
              COverlayUtility::PictureLoad::kNotDecoded);
    EXPECT_EQ(utility.GetPicture().size(), QSize(80, 60));
    EXPECT_EQ(utility.GetPictureBytes(), std::vector<uint8_t>(first.begin(), first.end()));
}

// --- The control's image ------------------------------------------------------------------------

TEST_F(COverlayUtilityTest, ControlImageFromSnapshotPixelsOrPictureBytes) {
    COverlayControl grey;
    grey.SetSourceKind(COverlayControl::kPixelImage);
    const uint8_t levels[] = {0x20, 0xC0, 0x00, 0xFF};
    ASSERT_TRUE(grey.SetPixels(levels, 2, 2, 1));
    const QImage image = COverlayControlImage::GetImage(grey);
    ASSERT_EQ(image.size(), QSize(2, 2));
    EXPECT_EQ(image.pixel(0, 0), qRgb(0x20, 0x20, 0x20));
    EXPECT_EQ(image.pixel(1, 0), qRgb(0xC0, 0xC0, 0xC0));
    EXPECT_EQ(image.pixel(1, 1), qRgb(0xFF, 0xFF, 0xFF));

    COverlayControl blueGreenRed;
    blueGreenRed.SetSourceKind(COverlayControl::kPixelImage);
    const uint8_t pixel[] = {10, 20, 30};
    ASSERT_TRUE(blueGreenRed.SetPixels(pixel, 1, 1, 3));
    EXPECT_EQ(COverlayControlImage::GetImage(blueGreenRed).pixel(0, 0), qRgb(30, 20, 10));

    COverlayControl twoBytes;
    twoBytes.SetSourceKind(COverlayControl::kPixelImage);
    ASSERT_TRUE(twoBytes.SetPixels(levels, 1, 2, 2));
    EXPECT_TRUE(COverlayControlImage::GetImage(twoBytes).isNull());

    COverlayControl picture;
    picture.SetSourceKind(COverlayControl::kPictureFile);
    const QByteArray png = Encoded({40, 30}, "png");
    picture.SetPictureBytes(reinterpret_cast<const uint8_t*>(png.data()), static_cast<uint32_t>(png.size()));
    const QImage first = COverlayControlImage::GetImage(picture);
    ASSERT_EQ(first.size(), QSize(40, 30));
    // Kept on the control until its caches go; a holder keeps its image after that.
    EXPECT_EQ(COverlayControlImage::GetImage(picture).cacheKey(), first.cacheKey());
    picture.ReleaseCaches();
    EXPECT_EQ(first.pixelColor(5, 5), QColor(200, 180, 40));
    const QImage again = COverlayControlImage::GetImage(picture);
    EXPECT_NE(again.cacheKey(), first.cacheKey());
    EXPECT_EQ(again.size(), QSize(40, 30));
}

} // namespace
} // namespace orv
