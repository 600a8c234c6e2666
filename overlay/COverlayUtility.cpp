#include "overlay/COverlayUtility.h"

#include "core/QOverlayOptions.h"
#include "overlay/COverlayDrawList.h"
#include "platform/CLocale.h"
#include "platform/fs/FileIo.h"
#include "platform/log/InformationLog.h"
#include "platform/ui/Prompt.h"
#include "project/nodes/QNodeMediator.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QTimer>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>
#include <optional>
#include <random>

namespace orv {
namespace {

constexpr const char* kPromptCaption = "Orvilant";

// A failure waiting to be shown: a window that fails on every repaint gets one box, not a queue.
std::atomic<bool> g_paintFailurePending{false};

void ReportPaintFailure() {
    if (g_paintFailurePending.exchange(true)) {
        return;
    }
    auto show = [] {
        ShowPrompt(COverlayUtility::kPaintFailedText, kPromptCaption, PromptButtons::Ok, PromptIcon::None);
        g_paintFailurePending = false;
    };
    // Painting is done inside paint events: the box waits for the event loop.
    if (QCoreApplication::instance() != nullptr) {
        QTimer::singleShot(0, QCoreApplication::instance(), show);
    } else {
        show();
    }
}

template <typename T> const T* As(const DrawBase_t& primitive) {
    return dynamic_cast<const T*>(&primitive);
}

double DegreesToRadians(double degrees) {
    return degrees * std::numbers::pi / 180.0;
}

// Paints one drawing: the brushes, the current position, the repeat offset.
class DrawingPainter {
public:
    DrawingPainter(QPainter& painter, const COverlayUtility::PaintControl& control)
        : m_painter(painter), m_control(control) {
        // The device's corners in drawing units, to see what a disc hides entirely.
        const QPaintDevice* device = painter.device();
        bool invertible = false;
        const QTransform toDrawing = painter.combinedTransform().inverted(&invertible);
        if (device != nullptr && invertible) {
            const double w = device->width();
            const double h = device->height();
            m_viewCorners = {toDrawing.map(QPointF(0, 0)), toDrawing.map(QPointF(w, 0)),
                             toDrawing.map(QPointF(0, h)), toDrawing.map(QPointF(w, h))};
            m_haveView = true;
        }
    }

    // The primitives of the walk from first up to end.
    template <typename Walk>
    void PaintList(const Walk& walk, typename Walk::Position first, typename Walk::Position end) {
        std::optional<Block> block;
        auto blockStart = first;
        for (auto at = first; at != end && at != walk.End(); at = walk.Next(at)) {
            if (Stopped()) {
                return;
            }
            const DrawBase_t& primitive = walk.Get(at);
            const bool painted = m_budget.Meet(walk, at, primitive);
            const DrawRepeat_t* repeat =
                primitive.m_kind == draw_kind::kRepeat ? As<DrawRepeat_t>(primitive) : nullptr;
            if (repeat == nullptr) {
                if (painted) {
                    PaintOne(primitive);
                    Count();
                }
                continue;
            }
            // Kept by value: a walk over stored records reuses the primitive's place.
            const Block met{repeat->m_xRepeat, repeat->m_yRepeat, repeat->m_xStep, repeat->m_yStep};
            FinishBlock(walk, block, blockStart, at);
            block.reset();
            // A block whose copies do not fit is painted once.
            if (painted) {
                block = met;
                blockStart = walk.Next(at);
            }
        }
        FinishBlock(walk, block, blockStart, end);
        FillContour(); // an area the drawing did not end
    }

    bool Limited() const { return m_budget.Exceeded(); }
    // Whether the painting was asked to stop (and so did not reach the end).
    bool Stopped() const {
        return m_control.m_cancel != nullptr && m_control.m_cancel->load(std::memory_order_relaxed);
    }
    void PublishCount() const {
        if (m_control.m_painted != nullptr) {
            m_control.m_painted->store(m_count, std::memory_order_relaxed);
        }
    }

private:
    // One primitive counted for whoever watches the painting, told every few hundred.
    void Count() {
        if ((++m_count & 0xFFU) == 0) {
            PublishCount();
        }
    }

    // A repeat block's copies and steps.
    struct Block {
        uint16_t m_xRepeat;
        uint16_t m_yRepeat;
        int16_t m_xStep;
        int16_t m_yStep;
    };

    // The copies after the first, which was painted as the block was met.
    template <typename Walk>
    void FinishBlock(const Walk& walk, const std::optional<Block>& block, typename Walk::Position start,
                     typename Walk::Position end) {
        if (!block.has_value()) {
            return;
        }
        const uint32_t columns = block->m_xRepeat;
        const uint32_t copies = columns * block->m_yRepeat;
        for (uint32_t copy = 1; copy < copies; ++copy) {
            m_dx = static_cast<int64_t>(block->m_xStep) * (copy % columns);
            m_dy = static_cast<int64_t>(block->m_yStep) * (copy / columns);
            for (auto at = start; at != end && at != walk.End(); at = walk.Next(at)) {
                if (Stopped()) {
                    return;
                }
                PaintOne(walk.Get(at));
                Count();
            }
        }
        m_dx = 0;
        m_dy = 0;
    }

    QPointF At(int64_t x, int64_t y) const {
        return {static_cast<double>(x + m_dx), static_cast<double>(y + m_dy)};
    }
    // The box of half sizes (hx, hy) about (x, y).
    // Half sizes are not rounded: a pad of odd or one-unit size keeps the size its file gave it.
    QRectF Box(int64_t x, int64_t y, double hx, double hy) const {
        return {static_cast<double>(x + m_dx) - hx, static_cast<double>(y + m_dy) - hy, 2.0 * hx, 2.0 * hy};
    }
    QRectF Corners(int64_t x, int64_t y, int64_t x2, int64_t y2) const {
        return QRectF(At(x, y), At(x2, y2)).normalized();
    }

    void Brush(const QBrush& brush) { m_painter.setBrush(brush); }
    // The colour of a solid: dark primitives are black, clear ones the background's white.
    QColor Solid() const { return m_clear ? QColor(Qt::white) : QColor(Qt::black); }

    void SetPolarity(bool clear) {
        if (clear == m_clear) {
            return;
        }
        FillContour();
        m_clear = clear;
        // On a picture with an alpha channel (a layer laid over a heat map or the grid) clear
        // objects leave it transparent; elsewhere they are painted in the white background.
        const QPaintDevice* device = m_painter.device();
        if (device != nullptr && device->devType() == QInternal::Image &&
            static_cast<const QImage*>(device)->hasAlphaChannel()) {
            if (clear) {
                m_darkMode = m_painter.compositionMode();
                m_painter.setCompositionMode(QPainter::CompositionMode_Clear);
            } else {
                m_painter.setCompositionMode(m_darkMode);
            }
        }
        QPen pen = m_painter.pen();
        if (clear) {
            m_darkPen = pen.color();
            pen.setColor(Qt::white);
        } else {
            pen.setColor(m_darkPen);
        }
        m_painter.setPen(pen);
    }

    // A solid shape: `plain` paints it whole; with a hole, `outline` adds it to a path that leaves
    // the hole out, so the hole shows what lies under the shape.
    template <typename Plain, typename Outline>
    void FillShape(const Plain& plain, const Outline& outline, const QPainterPath& hole) {
        Brush(Solid());
        if (hole.isEmpty()) {
            plain();
            return;
        }
        QPainterPath shape;
        outline(shape);
        shape.addPath(hole);
        shape.setFillRule(Qt::OddEvenFill);
        m_painter.drawPath(shape);
    }
    QPainterPath HolePath(int64_t x, int64_t y, bool present, bool round, uint16_t holeX,
                          uint16_t holeY) const {
        QPainterPath hole;
        if (!present || holeX == 0 || (!round && holeY == 0)) {
            return hole;
        }
        if (round) {
            hole.addEllipse(Box(x, y, holeX / 2.0, holeX / 2.0));
        } else {
            hole.addRect(Box(x, y, holeX / 2.0, holeY / 2.0));
        }
        return hole;
    }

    void MoveTo(const QPointF& point) {
        // In a filled area a move elsewhere begins the next contour; a move to where the edges stand
        // (the importer's after an arc) goes on with this one.
        if (m_inArea && point != m_current) {
            FillContour();
        }
        m_current = point;
    }
    void LineTo(const QPointF& point) {
        if (m_inArea) {
            StartContour();
            m_contour.lineTo(point);
        } else {
            m_painter.drawLine(m_current, point);
        }
        m_current = point;
    }

    void StartContour() {
        if (m_contour.isEmpty()) {
            m_contour.moveTo(m_current);
        }
    }
    // A contour of a filled area is filled without an outline: an area thinner than a pixel leaves
    // next to nothing, as on film.
    void FillContour() {
        if (!m_contour.isEmpty()) {
            m_painter.fillPath(m_contour, Solid());
            m_contour.clear();
        }
    }
    void FilledArea(bool begin) {
        FillContour();
        m_inArea = begin;
    }

    // An arc of the box's ellipse from the ray through `from` to the ray through `to`, counter-clockwise
    // with the drawing's y axis pointing down (so clockwise in a board's y-up units); the same two rays
    // make the whole ellipse. The arc is laid in the drawing's units, so a mapping that mirrors or
    // turns the drawing keeps it on its side of the chord.
    void Arc(const QRectF& box, const QPointF& from, const QPointF& to) {
        const double rx = box.width() / 2.0;
        const double ry = box.height() / 2.0;
        if (!(rx > 0.0) || !(ry > 0.0)) {
            if (m_inArea) {
                LineTo(EdgeEnd(from, to));
            }
            return;
        }
        const QPointF centre = box.center();
        // The painter's angles are those of the unit circle stretched onto the box, counted with
        // the drawing's y axis pointing down.
        auto angle = [&](const QPointF& point) {
            return std::atan2(-(point.y() - centre.y()) * rx, (point.x() - centre.x()) * ry) * 180.0 /
                   std::numbers::pi;
        };
        const double start = angle(from);
        double sweep = std::fmod(angle(to) - start, 360.0);
        if (sweep <= 0.0) {
            sweep += 360.0;
        }
        if (m_inArea) {
            // The edge goes on from where it stands: an arc stored the other way round is followed
            // backwards.
            StartContour();
            const bool forward = SquaredDistance(m_current, from) <= SquaredDistance(m_current, to);
            if (forward) {
                m_contour.arcTo(box, start, sweep);
            } else {
                m_contour.arcTo(box, angle(to), -sweep);
            }
            m_current = forward ? to : from;
            return;
        }
        m_painter.drawArc(box, static_cast<int>(std::lround(start * 16.0)),
                          static_cast<int>(std::lround(sweep * 16.0)));
    }
    static double SquaredDistance(const QPointF& a, const QPointF& b) {
        const QPointF d = a - b;
        return QPointF::dotProduct(d, d);
    }
    // The end of an edge from `from` to `to` that is not where the edges stand.
    QPointF EdgeEnd(const QPointF& from, const QPointF& to) const {
        return SquaredDistance(m_current, from) <= SquaredDistance(m_current, to) ? to : from;
    }

    void PaintOne(const DrawBase_t& primitive) {
        using namespace draw_kind;
        const int32_t kind = primitive.m_kind;
        if (m_inArea && kind != kMoveTo && kind != kLineTo && kind != kArc && kind != kPoint) {
            // A shape inside an area is no edge of it: painted as itself, the area going on after it.
            FillContour();
            m_inArea = false;
            PaintOne(primitive);
            m_inArea = true;
            return;
        }
        switch (kind) {
        case kPoint:
            if (const auto* p = As<DrawPoint_t>(primitive);
                p != nullptr && (p->IsClearPolarity() || p->IsDarkPolarity())) {
                SetPolarity(p->IsClearPolarity());
            } else if (p != nullptr && (p->IsFilledAreaBegin() || p->IsFilledAreaEnd())) {
                FilledArea(p->IsFilledAreaBegin());
            }
            break;
        case kMoveTo:
            if (const auto* p = As<DrawPoint_t>(primitive)) {
                MoveTo(At(p->m_x, p->m_y));
            }
            break;
        case kLineTo:
            if (const auto* p = As<DrawPoint_t>(primitive)) {
                LineTo(At(p->m_x, p->m_y));
            }
            break;
        case kEllipse:
            if (const auto* r = As<DrawRect_t>(primitive)) {
                m_painter.drawEllipse(Corners(r->m_x, r->m_y, r->m_x2, r->m_y2));
            }
            break;
        case kArc:
            if (const auto* a = As<DrawArc_t>(primitive)) {
                Arc(Corners(a->m_x, a->m_y, a->m_x2, a->m_y2), At(a->m_startX, a->m_startY),
                    At(a->m_endX, a->m_endY));
            }
            break;
        case kSolidRectangle:
            if (const auto* r = As<DrawSolidRectangle_t>(primitive)) {
                PaintRectangle(*r);
            }
            break;
        case kSolidCircle:
            if (const auto* c = As<DrawSolidCircle_t>(primitive)) {
                const QRectF box = Box(c->m_x, c->m_y, c->m_diameter / 2.0, c->m_diameter / 2.0);
                FillShape([&] { m_painter.drawEllipse(box); },
                          [&](QPainterPath& shape) { shape.addEllipse(box); },
                          HolePath(c->m_x, c->m_y, c->m_paramCount == 2 || c->m_paramCount == 3,
                                   c->m_paramCount == 2, c->m_holeX, c->m_holeY));
            }
            break;
        case kSolidOval:
            if (const auto* o = As<DrawSolidOval_t>(primitive)) {
                // An obround: straight sides along its longer axis, round ends as wide as the
                // shorter one.
                const QRectF box = Box(o->m_x, o->m_y, o->m_width / 2.0, o->m_height / 2.0);
                const double radius = std::min(box.width(), box.height()) / 2.0;
                FillShape([&] { m_painter.drawRoundedRect(box, radius, radius); },
                          [&](QPainterPath& shape) { shape.addRoundedRect(box, radius, radius); },
                          HolePath(o->m_x, o->m_y, o->m_paramCount == 3 || o->m_paramCount == 4,
                                   o->m_paramCount == 3, o->m_holeX, o->m_holeY));
            }
            break;
        case kSolidPolygon:
            if (const auto* g = As<DrawSolidPolygon_t>(primitive)) {
                PaintPolygon(*g);
            }
            break;
        case kMoire:
            if (const auto* m = As<DrawMoire_t>(primitive)) {
                KeepingCurrentPoint([&] { PaintMoire(*m); });
            }
            break;
        case kThermal:
            if (const auto* t = As<DrawThermal_t>(primitive)) {
                KeepingCurrentPoint([&] { PaintThermal(*t); });
            }
            break;
        default: // 0x0211, 0x041B and kinds of no known class paint nothing
            break;
        }
        Brush(Qt::NoBrush);
    }

    // A flash is drawn with strokes of its own, but the track after it starts where the tracks stood,
    // as after any other flash.
    template <typename Paint> void KeepingCurrentPoint(Paint paint) {
        const QPointF current = m_current;
        paint();
        m_current = current;
    }

    void PaintRectangle(const DrawSolidRectangle_t& r) {
        const int32_t hw = r.m_width / 2;
        const int32_t hh = r.m_height / 2;
        const QPainterPath hole = HolePath(r.m_x, r.m_y, r.m_paramCount == 3 || r.m_paramCount == 4,
                                           r.m_paramCount == 3, r.m_holeX, r.m_holeY);
        QPolygonF polygon;
        if (r.m_rotation == 0) {
            const QRectF box = Box(r.m_x, r.m_y, r.m_width / 2.0, r.m_height / 2.0);
            FillShape([&] { m_painter.drawRect(box); }, [&](QPainterPath& shape) { shape.addRect(box); },
                      hole);
        } else {
            // Single precision, truncated: the corners land where the stored drawing always put them.
            const float angle = static_cast<float>(r.m_rotation) * std::numbers::pi_v<float> / 180.0F;
            const float c = std::cos(angle);
            const float s = std::sin(angle);
            const float corners[4][2] = {{static_cast<float>(hw), static_cast<float>(hh)},
                                         {static_cast<float>(hw), static_cast<float>(-hh)},
                                         {static_cast<float>(-hw), static_cast<float>(-hh)},
                                         {static_cast<float>(-hw), static_cast<float>(hh)}};
            polygon.reserve(4);
            for (const auto& corner : corners) {
                const auto px = static_cast<int64_t>(corner[0] * c - corner[1] * s);
                const auto py = static_cast<int64_t>(corner[0] * s + corner[1] * c);
                polygon.append(At(r.m_x + px, r.m_y + py));
            }
            FillShape([&] { m_painter.drawPolygon(polygon); },
                      [&](QPainterPath& shape) {
                          shape.addPolygon(polygon);
                          shape.closeSubpath();
                      },
                      hole);
        }
    }

    void PaintPolygon(const DrawSolidPolygon_t& g) {
        const int n = g.m_vertexCount;
        if (n < 3) {
            return;
        }
        // The vertices lie on the circle of the outer diameter, the first at the rotation angle.
        const double radius = PolygonCircumradius(g.m_size, g.m_vertexCount);
        const double first = g.m_paramCount >= 3 ? DegreesToRadians(g.m_rotation) : 0.0;
        QPolygonF polygon;
        polygon.reserve(n);
        for (int i = 0; i < n; ++i) {
            const double a = i * 2.0 * std::numbers::pi / n + first;
            polygon.append(At(g.m_x + static_cast<int64_t>(radius * std::cos(a)),
                              g.m_y + static_cast<int64_t>(radius * std::sin(a))));
        }
        const QPainterPath hole = HolePath(g.m_x, g.m_y, g.m_paramCount == 4 || g.m_paramCount == 5,
                                           g.m_paramCount == 4, g.m_holeX, g.m_holeY);
        if (!g.m_filled) {
            Brush(Qt::NoBrush);
            m_painter.drawPolygon(polygon);
            return;
        }
        FillShape([&] { m_painter.drawPolygon(polygon); },
                  [&](QPainterPath& shape) {
                      shape.addPolygon(polygon);
                      shape.closeSubpath();
                  },
                  hole);
    }

    // Whether the disc of that radius about the point hides the whole device.
    bool CoversView(const QPointF& centre, double radius) const {
        if (!m_haveView) {
            return false;
        }
        return std::all_of(m_viewCorners.begin(), m_viewCorners.end(), [&](const QPointF& corner) {
            const double dx = corner.x() - centre.x();
            const double dy = corner.y() - centre.y();
            return dx * dx + dy * dy < radius * radius;
        });
    }

    void PaintMoire(const DrawMoire_t& m) {
        int64_t radius = static_cast<int64_t>(m.m_outerDiameter * 0.5);
        int64_t inner = radius - m.m_ringThickness;
        const QPointF centre = At(m.m_x, m.m_y);
        // Rings closer together than a device pixel cannot be told apart: what is left of them is
        // painted as one disc.
        const QTransform mapping = m_painter.combinedTransform();
        const double pixelsPerUnit =
            std::sqrt(std::fabs(mapping.m11() * mapping.m22() - mapping.m12() * mapping.m21()));
        const bool merged =
            static_cast<double>(m.m_ringThickness) + static_cast<double>(m.m_ringGap) < 1.0 / pixelsPerUnit;
        for (uint32_t ring = 0; ring < m.m_maxRings && radius > 0; ++ring) {
            const int64_t next = inner - m.m_ringGap;
            const bool last = merged || ring + 1 >= m.m_maxRings || next <= 0 || next >= radius;
            // A ring whose next one covers the whole device leaves nothing to see: thousands of
            // rings larger than the window cost nothing.
            if (last || !CoversView(centre, static_cast<double>(next))) {
                const QRectF box = Box(m.m_x, m.m_y, radius, radius);
                QPainterPath hole;
                if (inner > 0 && !merged) {
                    hole.addEllipse(Box(m.m_x, m.m_y, inner, inner));
                }
                FillShape([&] { m_painter.drawEllipse(box); },
                          [&](QPainterPath& shape) { shape.addEllipse(box); }, hole);
            }
            if (merged) {
                break;
            }
            if (next >= radius) {
                break; // rings of no thickness and no gap: every further one is this one
            }
            radius = next;
            inner = radius - m.m_ringThickness;
        }
        const double half = m.m_crossHairLength * 0.5;
        for (int32_t quarter = 0; quarter < 2; ++quarter) {
            const double a = DegreesToRadians(static_cast<int32_t>(m.m_rotation) + 90 * quarter);
            const auto ex = static_cast<int64_t>(half * std::cos(a));
            const auto ey = static_cast<int64_t>(half * std::sin(a));
            MoveTo(At(m.m_x - ex, m.m_y - ey));
            LineTo(At(m.m_x + ex, m.m_y + ey));
        }
    }

    void PaintThermal(const DrawThermal_t& t) {
        const double g = t.m_gapThickness * 0.5;
        const int64_t a = t.m_innerDiameter;
        const int64_t b = t.m_outerDiameter;
        // A gap wider than a ring leaves its root at 0, not at a square root of a negative number.
        const double sa = std::sqrt(std::max(0.0, static_cast<double>((a * a) / 4) - g * g));
        const double sb = std::sqrt(std::max(0.0, static_cast<double>((b * b) / 4) - g * g));
        const double base[4][2] = {{g, sa}, {g, sb}, {sb, g}, {sa, g}};
        const QRectF outer = Box(t.m_x, t.m_y, b / 2, b / 2);
        const QRectF innerBox = Box(t.m_x, t.m_y, a / 2, a / 2);
        for (int32_t quarter = 0; quarter < 4; ++quarter) {
            const double angle = DegreesToRadians(static_cast<int32_t>(t.m_rotation) + 90 * quarter);
            const double c = std::cos(angle);
            const double s = std::sin(angle);
            QPointF q[4];
            for (int i = 0; i < 4; ++i) {
                q[i] = At(t.m_x + static_cast<int64_t>(base[i][0] * c - base[i][1] * s),
                          t.m_y + static_cast<int64_t>(base[i][0] * s + base[i][1] * c));
            }
            MoveTo(q[0]);
            LineTo(q[1]);
            Arc(outer, q[1], q[2]);
            MoveTo(q[2]);
            LineTo(q[3]);
            Arc(innerBox, q[0], q[3]);
        }
    }

    QPainter& m_painter;
    COverlayUtility::PaintControl m_control;
    uint64_t m_count = 0;
    std::array<QPointF, 4> m_viewCorners{};
    bool m_haveView = false;
    QPointF m_current{0.0, 0.0};
    int64_t m_dx = 0;
    int64_t m_dy = 0;
    DrawPaintBudget m_budget;
    bool m_clear = false;
    // The filled area being read, and its contour so far.
    bool m_inArea = false;
    QPainterPath m_contour;
    QColor m_darkPen;
    QPainter::CompositionMode m_darkMode = QPainter::CompositionMode_SourceOver;
};

// Paints with a painter made for the call, keeping the painter's state, and reports a failure or a
// drawing past the budget.
template <typename PaintWith>
bool Paint(QPainter& painter, const COverlayUtility::PaintControl& control, const PaintWith& paint) {
    const QBrush previous = painter.brush();
    const QPen previousPen = painter.pen();
    const QPainter::CompositionMode previousMode = painter.compositionMode();
    bool failed = false;
    bool limited = false;
    bool stopped = false;
    try {
        painter.setBrush(Qt::NoBrush);
        DrawingPainter drawingPainter(painter, control);
        paint(drawingPainter);
        drawingPainter.PublishCount();
        limited = drawingPainter.Limited();
        stopped = drawingPainter.Stopped();
    } catch (...) {
        failed = true;
    }
    painter.setBrush(previous);
    painter.setPen(previousPen);
    painter.setCompositionMode(previousMode);
    if (limited) {
        AddInformationMessage(0, "The board drawing needs more than " +
                                     std::to_string(kMaxPaintedPrimitives) +
                                     " primitives painted; only the part within them is painted.");
    }
    if (failed) {
        ReportPaintFailure();
    }
    return !stopped;
}

} // namespace

COverlayUtility::~COverlayUtility() = default;

// Qt's default allocation limit refuses pictures far smaller than the largest a board photograph may
// be; the limit is raised to what the largest picture decoded takes (32 bits a pixel).
std::string COverlayUtility::TooManyPixelsText(QSize size) {
    const double megapixels = static_cast<double>(size.width()) * size.height() / 1e6;
    // Rounded up, so that a picture just over the limit never reads as at it.
    const double shown = std::ceil(megapixels * 10.0) / 10.0;
    return FormatC("This picture is %d x %d pixels (%s megapixels): Orvilant reads pictures of up to %lld "
                   "megapixels. Import a smaller copy of it.",
                   size.width(), size.height(),
                   FormatC(shown == std::floor(shown) ? "%.0f" : "%.1f", shown).c_str(),
                   static_cast<long long>(kMaxDecodedPicturePixels / 1000000));
}

std::string COverlayUtility::TooLargeFileText(uint64_t fileBytes) {
    const auto megabytes = [](uint64_t bytes) { return static_cast<double>(bytes) / 1e6; };
    return FormatC("This file is %.1f MB: Orvilant reads picture files of up to %.1f MB. Import a smaller "
                   "copy of the picture.",
                   std::ceil(megabytes(fileBytes) * 10.0) / 10.0,
                   std::floor(megabytes(kMaxPictureFileBytes) * 10.0) / 10.0);
}

void COverlayUtility::AllowLargePictures() {
    constexpr int kLimitMegabytes =
        static_cast<int>(kMaxDecodedPicturePixels * 4 / (int64_t{1024} * 1024) + 1);
    const int limit = QImageReader::allocationLimit();
    if (limit != 0 && limit < kLimitMegabytes) {
        QImageReader::setAllocationLimit(kLimitMegabytes);
    }
}

void COverlayUtility::MakeWhiteTransparent(QImage& image) {
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if (line[x] == 0xFFFFFFFFU) {
                line[x] = 0;
            }
        }
    }
}

void COverlayUtility::PaintDrawing(QPainter& painter, const DrawBase_t* drawing) {
    PaintPart(painter, drawing, nullptr, {});
}

void COverlayUtility::PaintDrawing(QPainter& painter, const DrawBase_t* first, const DrawBase_t* end) {
    PaintPart(painter, first, end, {});
}

bool COverlayUtility::PaintDrawing(QPainter& painter, const DrawBase_t* drawing,
                                   const PaintControl& control) {
    return PaintPart(painter, drawing, nullptr, control);
}

bool COverlayUtility::PaintDrawing(QPainter& painter, const DrawRecordView& drawing,
                                   const PaintControl& control) {
    return Paint(painter, control, [&](DrawingPainter& drawingPainter) {
        drawingPainter.PaintList(drawing, drawing.Begin(), drawing.End());
    });
}

void COverlayUtility::PaintDrawing(QPainter& painter, const DrawRecordView& drawing, size_t first,
                                   size_t end) {
    Paint(painter, {},
          [&](DrawingPainter& drawingPainter) { drawingPainter.PaintList(drawing, first, end); });
}

bool COverlayUtility::PaintPart(QPainter& painter, const DrawBase_t* first, const DrawBase_t* end,
                                const PaintControl& control) {
    return Paint(painter, control, [&](DrawingPainter& drawingPainter) {
        drawingPainter.PaintList(DrawListWalk{first}, first, end);
    });
}

namespace {

template <typename Walk> std::vector<typename Walk::Position> SelfContainedRuns(const Walk& walk) {
    std::vector<typename Walk::Position> starts;
    // A repeat block of two or more copies replays what follows it up to the next repeat, so nothing
    // inside it starts afresh; outside one, the painter carries only the current position, which a
    // move-to sets.
    // The polarity is carried too: a run starts dark, or at the marker that sets its polarity.
    // A filled area is painted whole within one run: nothing inside it starts one.
    bool inBlock = false;
    bool clear = false;
    bool inArea = false;
    for (auto at = walk.Begin(); at != walk.End(); at = walk.Next(at)) {
        const DrawBase_t* primitive = &walk.Get(at);
        if (primitive->m_kind == draw_kind::kRepeat) {
            const DrawRepeat_t* repeat = As<DrawRepeat_t>(*primitive);
            inBlock = repeat != nullptr && static_cast<uint64_t>(repeat->m_xRepeat) * repeat->m_yRepeat >= 2;
        }
        const DrawPoint_t* point =
            primitive->m_kind == draw_kind::kPoint ? As<DrawPoint_t>(*primitive) : nullptr;
        const DrawPoint_t* marker =
            point != nullptr && (point->IsClearPolarity() || point->IsDarkPolarity()) ? point : nullptr;
        const bool areaBegin = point != nullptr && point->IsFilledAreaBegin();
        const bool startsRun =
            !inArea &&
            (marker != nullptr || (!clear && (areaBegin || primitive->m_kind == draw_kind::kMoveTo)));
        if (starts.empty() || (!inBlock && startsRun)) {
            starts.push_back(at);
        }
        if (marker != nullptr) {
            clear = marker->IsClearPolarity();
        }
        if (areaBegin) {
            inArea = true;
        } else if (point != nullptr && point->IsFilledAreaEnd()) {
            inArea = false;
        }
    }
    return starts;
}

} // namespace

std::vector<const DrawBase_t*> COverlayUtility::FindSelfContainedRuns(const DrawBase_t* head) {
    return SelfContainedRuns(DrawListWalk{head});
}

std::vector<size_t> COverlayUtility::FindSelfContainedRuns(const DrawRecordView& drawing) {
    return SelfContainedRuns(drawing);
}

void COverlayUtility::PaintDrawList(QPainter& painter, int32_t /*reserved*/, const DrawBase_t* drawing) {
    if (drawing == nullptr && m_owner != nullptr) {
        try {
            QOverlayOptions* options = m_owner->GetOverlayOptions();
            drawing = options != nullptr ? options->GetDrawList() : nullptr;
        } catch (...) {
            ReportPaintFailure();
            return;
        }
    }
    PaintDrawing(painter, drawing);
}

void COverlayUtility::PaintDrawList(QPainter& painter, const COverlayDrawList* list) {
    if (list == nullptr) {
        return;
    }
    const size_t count = list->GetPrimitiveCount();
    for (size_t i = 0; i < count; ++i) {
        // One primitive's pen or brush must not leak into the next.
        painter.save();
        list->PaintPrimitive(painter, i);
        painter.restore();
    }
}

bool COverlayUtility::LoadPictureFile(const std::string& path) {
    // Read once: the picture and the stored bytes are made from the same bytes.
    const std::optional<std::string> file = ReadWholeFile(path, kMaxPictureFileBytes);
    if (!file.has_value()) {
        return false;
    }
    const PictureLoad loaded = LoadPicture(*file);
    if (loaded == PictureLoad::kNotStored) {
        ShowPrompt(kSaveToStreamFailedText, kPromptCaption, PromptButtons::Ok, PromptIcon::None);
    }
    return loaded == PictureLoad::kLoaded || loaded == PictureLoad::kNotStored;
}

namespace {

// The file's bytes as the decoder reads them: once the import is cancelled a read gives nothing, so
// the decoding of a large picture stops where it is.
class CancellableBytes : public QIODevice {
public:
    CancellableBytes(const std::string& bytes, const std::atomic<bool>* cancel)
        : m_bytes(bytes), m_cancel(cancel) {}

    bool isSequential() const override { return false; }
    qint64 size() const override { return static_cast<qint64>(m_bytes.size()); }
    bool Cancelled() const { return m_cancel != nullptr && m_cancel->load(std::memory_order_relaxed); }

protected:
    qint64 readData(char* data, qint64 maxSize) override {
        if (Cancelled()) {
            return -1;
        }
        const qint64 at = pos();
        const qint64 count = std::clamp<qint64>(size() - at, 0, maxSize);
        std::memcpy(data, m_bytes.data() + at, static_cast<size_t>(count));
        return count;
    }
    qint64 writeData(const char* /*data*/, qint64 /*maxSize*/) override { return -1; }

private:
    const std::string& m_bytes;
    const std::atomic<bool>* m_cancel;
};

} // namespace

COverlayUtility::PictureLoad COverlayUtility::LoadPicture(const std::string& file,
                                                          const std::atomic<bool>* cancel) {
    if (file.size() > static_cast<size_t>(std::numeric_limits<int>::max())) {
        return PictureLoad::kNotDecoded;
    }
    CancellableBytes source(file, cancel);
    source.open(QIODevice::ReadOnly);
    AllowLargePictures();
    QImageReader reader(&source);
    const auto tooLarge = [this](QSize size) {
        const bool over =
            size.isValid() && static_cast<int64_t>(size.width()) * size.height() > kMaxDecodedPicturePixels;
        if (over) {
            m_refusedSize = size;
        }
        return over;
    };
    if (tooLarge(reader.size())) {
        return PictureLoad::kTooLarge;
    }
    QImage picture;
    if (!reader.read(&picture) || source.Cancelled() || picture.isNull()) {
        return PictureLoad::kNotDecoded;
    }
    if (tooLarge(picture.size())) {
        return PictureLoad::kTooLarge;
    }
    m_picture = std::move(picture);
    static std::minstd_rand stamps(std::random_device{}());
    m_pictureStamp = static_cast<uint32_t>(stamps()) +
                     static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                               std::chrono::steady_clock::now().time_since_epoch())
                                               .count());
    m_sourceFileSize = static_cast<uint32_t>(file.size() & 0xFFFFFFFFU);
    if (static_cast<int64_t>(m_picture.width()) * m_picture.height() <= kMaxStoredPicturePixels) {
        m_pictureBytes.assign(file.begin(), file.end());
        return PictureLoad::kLoaded;
    }
    // Stretched whole, the aspect ratio not kept, unsmoothed.
    const QImage shrunk =
        m_picture.scaled(kShrunkWidth, kShrunkHeight, Qt::IgnoreAspectRatio, Qt::FastTransformation)
            .convertToFormat(QImage::Format_RGB32);
    QByteArray jpeg;
    QBuffer sink(&jpeg);
    sink.open(QIODevice::WriteOnly);
    QImageWriter writer(&sink, "jpg");
    if (shrunk.isNull() || !writer.write(shrunk)) {
        m_pictureBytes.clear();
        return PictureLoad::kNotStored;
    }
    m_pictureBytes.assign(jpeg.begin(), jpeg.end());
    return PictureLoad::kLoaded;
}

} // namespace orv
