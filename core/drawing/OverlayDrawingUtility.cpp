/*
 * Measures and copies drawings held either as a linked primitive list or as a DrawRecordView.
 * Counting and measuring each use one template, walked over a DrawListWalk or a view, that
 * consults a DrawPaintBudget with every primitive, so a primitive is counted or measured only when
 * the budget rules it painted. ExtentBuilder grows a 64-bit box and adds each repeat block's far
 * copy. BuildDrawList makes an independent list by going through the stored records and
 * QOverlayOptions::LoadList, then turns every primitive of the copy.
 */
#include "core/drawing/OverlayDrawingUtility.h"

#include "core/QDataReader.h"
#include "core/QDataWriter.h"
#include "core/QOverlayOptions.h"
#include "core/drawing/DrawingRecords.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <memory>
#include <numbers>
#include <system_error>

namespace orv {
namespace {

// Measured in 64 bits: importers hand over 32-bit coordinates and a repeat block multiplies steps.
struct Box {
    int64_t minX;
    int64_t minY;
    int64_t maxX;
    int64_t maxY;
};

// Keeps the union box of every primitive added, plus a repeat offset that a repeat primitive sets
// for every primitive after it until the next one. Example: xRepeat 3 and xStep 10 give m_dx 20,
// so a box 0..5 also adds 20..25 and the result is 0..25.
class ExtentBuilder {
public:
    void Add(const Box& box) {
        AddBox(box);
        if (m_dx != 0 || m_dy != 0) {
            // The block's far copy; the copies between lie inside the two.
            AddBox({box.minX + m_dx, box.minY + m_dy, box.maxX + m_dx, box.maxY + m_dy});
        }
    }
    void AddSquare(int64_t x, int64_t y, int64_t half) { Add({x - half, y - half, x + half, y + half}); }
    // The block's far copy counts when the painter paints its copies.
    void SetRepeat(const DrawRepeat_t& repeat, bool copiesPainted) {
        if (!copiesPainted) {
            // A repeat the budget left unpainted clears any earlier offset, so later primitives
            // count once.
            m_dx = m_dy = 0;
            return;
        }
        m_dx = (static_cast<int64_t>(repeat.m_xRepeat) - 1) * repeat.m_xStep;
        m_dy = (static_cast<int64_t>(repeat.m_yRepeat) - 1) * repeat.m_yStep;
    }
    bool Empty() const { return m_any == false; }
    const Box& Result() const { return m_box; }

private:
    void AddBox(const Box& box) {
        // The first box replaces the zero start, so a drawing far from the origin is not stretched
        // to reach 0.
        if (!m_any) {
            m_box = box;
            m_any = true;
            return;
        }
        m_box.minX = std::min(m_box.minX, box.minX);
        m_box.minY = std::min(m_box.minY, box.minY);
        m_box.maxX = std::max(m_box.maxX, box.maxX);
        m_box.maxY = std::max(m_box.maxY, box.maxY);
    }

    Box m_box{0, 0, 0, 0};
    bool m_any = false;
    int64_t m_dx = 0;
    int64_t m_dy = 0;
};

// Clamps rather than wraps: 3000000000 becomes 2147483647.
int32_t Clamp32(int64_t value) {
    return static_cast<int32_t>(
        std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

// Unlike the writer's exact-class check, this accepts any class derived from T.
template <typename T> const T* As(const DrawBase_t& primitive) {
    return dynamic_cast<const T*>(&primitive);
}

// A primitive measured as the painter paints it (`painted` as the paint budget ruled).
void AddPrimitive(ExtentBuilder& extent, const DrawBase_t& primitive, bool painted) {
    using namespace draw_kind;
    // A repeat is handled even when unpainted, so the budget's ruling reaches the primitives that
    // follow it.
    if (primitive.m_kind == kRepeat) {
        if (const auto* r = As<DrawRepeat_t>(primitive)) {
            extent.SetRepeat(*r, painted);
            return;
        }
    }
    if (!painted) {
        return;
    }
    switch (primitive.m_kind) {
    case kLineTo:
    case kMoveTo:
        if (const auto* p = As<DrawPoint_t>(primitive)) {
            extent.AddSquare(p->m_x, p->m_y, 0);
        }
        break;
    case kEllipse:
    case kRectangle:
    case kArc:
        if (const auto* r = As<DrawRect_t>(primitive)) {
            extent.Add({std::min(r->m_x, r->m_x2), std::min(r->m_y, r->m_y2), std::max(r->m_x, r->m_x2),
                        std::max(r->m_y, r->m_y2)});
        }
        break;
    case kMoire:
        if (const auto* m = As<DrawMoire_t>(primitive)) {
            // The cross-hair may reach past the rings.
            extent.AddSquare(m->m_x, m->m_y,
                             std::max(m->m_outerDiameter / 2, (m->m_crossHairLength + 1) / 2));
        }
        break;
    case kThermal:
        if (const auto* t = As<DrawThermal_t>(primitive)) {
            extent.AddSquare(t->m_x, t->m_y, t->m_outerDiameter / 2);
        }
        break;
    case kSolidCircle:
        if (const auto* c = As<DrawSolidCircle_t>(primitive)) {
            extent.AddSquare(c->m_x, c->m_y, c->m_diameter / 2);
        }
        break;
    case kSolidOval:
        if (const auto* o = As<DrawSolidOval_t>(primitive)) {
            extent.AddSquare(o->m_x, o->m_y, std::max(o->m_width, o->m_height) / 2);
        }
        break;
    case kSolidRectangle:
        if (const auto* r = As<DrawSolidRectangle_t>(primitive)) {
            int64_t half = std::max(r->m_width, r->m_height) / 2;
            // Rotations of 0, 90, 180 and 270 keep the axis-aligned half. Width 30 and height 40
            // at 45 give sqrt(15*15 + 20*20) = 25 instead of 20.
            if (r->m_rotation % 90 != 0) {
                // A turned rectangle reaches out to its half diagonal.
                const auto w = static_cast<double>(r->m_width / 2);
                const auto h = static_cast<double>(r->m_height / 2);
                half = static_cast<int64_t>(std::ceil(std::sqrt(w * w + h * h)));
            }
            extent.AddSquare(r->m_x, r->m_y, half);
        }
        break;
    case kSolidPolygon:
        if (const auto* g = As<DrawSolidPolygon_t>(primitive)) {
            const double radius = PolygonCircumradius(g->m_size, g->m_vertexCount);
            // Rounded up: size 25 with 6 vertices gives 12.5 and a half of 13.
            extent.AddSquare(g->m_x, g->m_y, static_cast<int64_t>(std::ceil(radius)));
        }
        break;
    default: // 0x0211 and kinds of no known class add nothing
        break;
    }
}

void TurnEvery(DrawList& list, int32_t quarterTurns) {
    for (DrawBase_t* primitive = list.Head(); primitive != nullptr; primitive = primitive->m_next) {
        TurnPrimitive(*primitive, quarterTurns);
    }
}

} // namespace

namespace {

template <typename Walk> uint64_t CountPainted(const Walk& walk) {
    // The same budget rules painting, so the count is the number of primitives the painter would
    // paint.
    DrawPaintBudget budget;
    for (auto at = walk.Begin(); at != walk.End(); at = walk.Next(at)) {
        budget.Meet(walk, at, walk.Get(at));
    }
    return budget.Taken();
}

template <typename Walk>
void MeasureExtent(const Walk& walk, DrawExtentPoint& minimum, DrawExtentPoint& maximum) {
    // These starting values are what an empty or wholly unpainted drawing reports.
    minimum = {kDrawExtentMinimumStart, kDrawExtentMinimumStart};
    maximum = {kDrawExtentMaximumStart, kDrawExtentMaximumStart};
    ExtentBuilder extent;
    DrawPaintBudget budget;
    for (auto at = walk.Begin(); at != walk.End(); at = walk.Next(at)) {
        const DrawBase_t& primitive = walk.Get(at);
        AddPrimitive(extent, primitive, budget.Meet(walk, at, primitive));
    }
    if (extent.Empty()) {
        return;
    }
    const Box& box = extent.Result();
    minimum = {Clamp32(box.minX), Clamp32(box.minY)};
    maximum = {Clamp32(box.maxX), Clamp32(box.maxY)};
}

} // namespace

uint64_t CountPaintedPrimitives(const DrawBase_t* drawing) {
    return CountPainted(DrawListWalk{drawing});
}

uint64_t CountPaintedPrimitives(const DrawRecordView& drawing) {
    return CountPainted(drawing);
}

DrawList BuildDrawList(const DrawRecordView& drawing) {
    DrawList copy;
    if (drawing.GetRecords() != nullptr && !drawing.IsEmpty()) {
        // The reader's length is capped at the largest uint32_t.
        QCharArrayDataReader reader(drawing.GetRecords()->data(),
                                    static_cast<uint32_t>(std::min<size_t>(
                                        drawing.GetRecords()->size(), std::numeric_limits<uint32_t>::max())));
        copy = QOverlayOptions::LoadList(reader);
    }
    // The records are stored unturned, so the view's turn is applied to the loaded copy.
    TurnEvery(copy, drawing.GetQuarterTurns());
    return copy;
}

DrawList BuildDrawList(const DrawBase_t* drawing, int32_t quarterTurns) {
    if (drawing == nullptr) {
        return {};
    }
    // Round trip through the stored form: count, write into a buffer of that size, read back.
    // Primitives the format cannot hold are left out of the copy, and coordinates keep only their
    // low 16 bits.
    QCharCounterDataWriter counter;
    WriteOverlayDrawingRecords(counter, drawing);
    const uint32_t bytes = counter.m_count;
    DrawList copy;
    {
        // Leaving the bytes uninitialised is fine because the writer fills exactly the counted
        // size. The buffer is released at the end of the block, after LoadList has built the copy.
        auto buffer = std::make_unique_for_overwrite<uint8_t[]>(bytes);
        QCharArrayDataWriter writer(buffer.get(), bytes);
        WriteOverlayDrawingRecords(writer, drawing);
        QCharArrayDataReader reader(buffer.get(), bytes);
        copy = QOverlayOptions::LoadList(reader);
    }
    TurnEvery(copy, quarterTurns);
    return copy;
}

void GetDrawListExtent(const DrawBase_t* drawing, DrawExtentPoint& minimum, DrawExtentPoint& maximum) {
    MeasureExtent(DrawListWalk{drawing}, minimum, maximum);
}

void GetDrawListExtent(const DrawRecordView& drawing, DrawExtentPoint& minimum, DrawExtentPoint& maximum) {
    MeasureExtent(drawing, minimum, maximum);
}

DrawExtentCorners TopViewCorners(DrawExtentPoint minimum, DrawExtentPoint maximum) {
    // Example: minimum (0, 0) and maximum (10, 5) give corners (0, 5) and (10, 0).
    return {{minimum.x, maximum.y}, {maximum.x, minimum.y}};
}

double PolygonCircumradius(uint16_t size, uint16_t vertexCount) {
    // Fewer than 3 vertices make no polygon and measure nothing.
    if (vertexCount < 3) {
        return 0.0;
    }
    return size / 2.0; // the size is the outer diameter: the vertices lie on its circle
}

uint32_t GetSourceFileSize(const std::string& path) {
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    // A missing or unreadable file reports 0.
    if (error) {
        return 0;
    }
    // Only the low 32 bits are kept: a 5368709120-byte file reports 1073741824.
    return static_cast<uint32_t>(size & 0xFFFFFFFFU);
}

} // namespace orv
