/*
 * Implements the shape-keeping plane maps and lays draw primitives through them. Maps are built
 * from Shift, Turn, Scale and Mirror and chained with Then. Place moves points with Apply, scales
 * sizes by Factor, turns stored rotations with Direction, and swaps width and height on odd
 * quarter turns. Every value is rounded into the primitive's 16-bit fields through the Fit
 * helpers.
 */
#include "overlay/import/DrawingSimilarity.h"

#include <cmath>
#include <limits>
#include <numbers>
#include <utility>

namespace orv {
namespace {

// Rounds to the nearest whole value. NaN, infinities and values out of range leave `out`
// untouched: for int16, 32767.4 fits as 32767, while 32767.6 rounds to 32768 and is refused.
template <typename T> bool Fit(double value, T& out) {
    if (!std::isfinite(value)) {
        return false;
    }
    const double nearest = std::round(value);
    if (nearest < static_cast<double>(std::numeric_limits<T>::min()) ||
        nearest > static_cast<double>(std::numeric_limits<T>::max())) {
        return false;
    }
    out = static_cast<T>(nearest);
    return true;
}

// A position: the drawing's stored coordinates are 16-bit.
bool FitPosition(double value, int32_t& out) {
    // Fitted to 16 bits first, then widened into the 32-bit field.
    int16_t narrow = 0;
    if (!Fit(value, narrow)) {
        return false;
    }
    out = narrow;
    return true;
}

// `size` is both input and output: its old value is read before it is overwritten. An old 3 scaled
// by 0.1 rounds to 0 and becomes 1; an old 0 stays 0, so an absent hole stays absent.
bool FitSize(double value, uint16_t& size) {
    // A shape that had a size keeps one.
    const bool had = size > 0;
    if (!Fit(value, size)) {
        return false;
    }
    if (size == 0 && had) {
        size = 1;
    }
    return true;
}

uint16_t WholeDegrees(double degrees) {
    // Rounds first, then reduces into 0 to 359: -90.4 becomes -90, then 270; 359.6 becomes 360,
    // then 0.
    double reduced = std::fmod(std::round(degrees), 360.0);
    if (reduced < 0.0) {
        reduced += 360.0;
    }
    return static_cast<uint16_t>(reduced >= 360.0 ? 0.0 : reduced);
}

} // namespace

DrawingSimilarity DrawingSimilarity::Shift(double x, double y) {
    DrawingSimilarity map;
    map.m_tx = x;
    map.m_ty = y;
    return map;
}

DrawingSimilarity DrawingSimilarity::Turn(double degrees) {
    DrawingSimilarity map;
    // Quarter turns exactly, so a turned board keeps its points on whole units.
    const double quarters = degrees / 90.0;
    // Only whole multiples of 90 take the exact table.
    if (quarters == std::round(quarters)) {
        static constexpr double kCos[4] = {1.0, 0.0, -1.0, 0.0};
        static constexpr double kSin[4] = {0.0, 1.0, 0.0, -1.0};
        // fmod keeps the sign: -90 gives quarters -1, index -1, then 3, which is cos 0 and sin -1.
        auto index = static_cast<int64_t>(std::fmod(quarters, 4.0));
        index = (index + 4) % 4;
        // The matrix is [cos -sin; sin cos], a counter-clockwise turn for positive degrees.
        map.m_a = kCos[index];
        map.m_b = -kSin[index];
        map.m_c = kSin[index];
        map.m_d = kCos[index];
        return map;
    }
    // Any other angle goes through cos and sin and may leave rounding error.
    const double radians = degrees * std::numbers::pi / 180.0;
    map.m_a = std::cos(radians);
    map.m_b = -std::sin(radians);
    map.m_c = std::sin(radians);
    map.m_d = std::cos(radians);
    return map;
}

DrawingSimilarity DrawingSimilarity::Scale(double factor) {
    DrawingSimilarity map;
    // One factor on both axes keeps the shape.
    map.m_a = factor;
    map.m_d = factor;
    return map;
}

DrawingSimilarity DrawingSimilarity::Mirror(bool x, bool y) {
    DrawingSimilarity map;
    // Mirror(true, true) equals an exact half turn.
    map.m_a = x ? -1.0 : 1.0;
    map.m_d = y ? -1.0 : 1.0;
    return map;
}

// Composes `next` after this map: the matrix product N·M, and a translation of N·t plus next's
// own. Shift(5, 0).Then(Turn(90)) sends (0, 0) to (5, 0), then to (0, 5).
DrawingSimilarity DrawingSimilarity::Then(const DrawingSimilarity& next) const {
    DrawingSimilarity map;
    map.m_a = next.m_a * m_a + next.m_b * m_c;
    map.m_b = next.m_a * m_b + next.m_b * m_d;
    map.m_c = next.m_c * m_a + next.m_d * m_c;
    map.m_d = next.m_c * m_b + next.m_d * m_d;
    map.m_tx = next.m_a * m_tx + next.m_b * m_ty + next.m_tx;
    map.m_ty = next.m_c * m_tx + next.m_d * m_ty + next.m_ty;
    return map;
}

bool DrawingSimilarity::IsIdentity() const {
    // Exact comparison. Turn(360) still counts, since it takes the exact table at index 0.
    return m_a == 1.0 && m_b == 0.0 && m_c == 0.0 && m_d == 1.0 && m_tx == 0.0 && m_ty == 0.0;
}

double DrawingSimilarity::Factor() const {
    // The square root of |det|: Scale(2) has det 4 and gives 2; a mirror changes only the sign of
    // det.
    return std::sqrt(std::fabs(m_a * m_d - m_b * m_c));
}

double DrawingSimilarity::Direction(double degrees) const {
    // The image of the x axis gives the turn whether or not the map mirrors (a mirror is taken as
    // one of y, then the turn).
    const double turn = std::atan2(m_c, m_a) * 180.0 / std::numbers::pi;
    // With Mirror(false, true), turn is 0 and the map mirrors, so Direction(30) is -30.
    return Mirrors() ? turn - degrees : turn + degrees;
}

bool DrawingSimilarity::Place(DrawBase_t& primitive) const {
    using namespace draw_kind;
    const double factor = Factor();
    // Whether the map turns a shape on its side: its width then runs along y.
    const double quarter = std::fmod(std::fabs(std::round(Direction(0.0) / 90.0)), 2.0);
    const bool across = quarter == 1.0;
    auto centre = [&](DrawPoint_t& p) {
        const Point at = Apply({static_cast<double>(p.m_x), static_cast<double>(p.m_y)});
        return FitPosition(at.x, p.m_x) && FitPosition(at.y, p.m_y);
    };
    // A field of 0 stays 0, so a missing hole is never given a size.
    auto sizes = [&](std::initializer_list<uint16_t*> fields) {
        for (uint16_t* field : fields) {
            if (!FitSize(*field * factor, *field)) {
                return false;
            }
        }
        return true;
    };
    auto sides = [&](uint16_t& width, uint16_t& height) {
        if (across) {
            std::swap(width, height);
        }
    };
    switch (primitive.m_kind) {
    case kMoveTo:
    case kLineTo:
        return centre(static_cast<DrawPoint_t&>(primitive));
    case kEllipse:
    case kRectangle: {
        auto& box = static_cast<DrawRect_t&>(primitive);
        // The second corner is mapped on its own; the box is kept as two mapped corners.
        const Point second = Apply({static_cast<double>(box.m_x2), static_cast<double>(box.m_y2)});
        return centre(box) && FitPosition(second.x, box.m_x2) && FitPosition(second.y, box.m_y2);
    }
    case kArc: {
        auto& arc = static_cast<DrawArc_t&>(primitive);
        // The box is rebuilt about its mapped centre with radii scaled by Factor. A box from (0,
        // 10) to (20, -10) under Shift(5, 5) has centre (15, 5) and radii 10, and becomes (5, 15)
        // to (25, -5).
        const Point middle = Apply({(arc.m_x + static_cast<double>(arc.m_x2)) / 2.0,
                                    (arc.m_y + static_cast<double>(arc.m_y2)) / 2.0});
        double rx = std::fabs(static_cast<double>(arc.m_x2) - arc.m_x) / 2.0 * factor;
        double ry = std::fabs(static_cast<double>(arc.m_y2) - arc.m_y) / 2.0 * factor;
        if (across) {
            std::swap(rx, ry);
        }
        Point start = Apply({static_cast<double>(arc.m_startX), static_cast<double>(arc.m_startY)});
        Point end = Apply({static_cast<double>(arc.m_endX), static_cast<double>(arc.m_endY)});
        if (Mirrors()) {
            std::swap(start, end); // a mirror runs the arc the other way round
        }
        return FitPosition(middle.x - rx, arc.m_x) && FitPosition(middle.y + ry, arc.m_y) &&
               FitPosition(middle.x + rx, arc.m_x2) && FitPosition(middle.y - ry, arc.m_y2) &&
               FitPosition(start.x, arc.m_startX) && FitPosition(start.y, arc.m_startY) &&
               FitPosition(end.x, arc.m_endX) && FitPosition(end.y, arc.m_endY);
    }
    case kSolidCircle: {
        auto& circle = static_cast<DrawSolidCircle_t&>(primitive);
        // A parameter count of 3 means a hole with both sides; with 2, only holeX holds a round
        // hole.
        if (circle.m_paramCount == 3) {
            sides(circle.m_holeX, circle.m_holeY);
        }
        return centre(circle) && sizes({&circle.m_diameter, &circle.m_holeX, &circle.m_holeY});
    }
    case kSolidOval: {
        // An oval has no direction of its own: the caller lays one turned off the axes as an outline.
        auto& oval = static_cast<DrawSolidOval_t&>(primitive);
        sides(oval.m_width, oval.m_height);
        // A parameter count of 4 means a rectangular hole with both sides given.
        if (oval.m_paramCount == 4) {
            sides(oval.m_holeX, oval.m_holeY);
        }
        return centre(oval) && sizes({&oval.m_width, &oval.m_height, &oval.m_holeX, &oval.m_holeY});
    }
    case kSolidRectangle: {
        auto& rectangle = static_cast<DrawSolidRectangle_t&>(primitive);
        // The stored rotation is turned and mirrored, then reduced to whole degrees.
        rectangle.m_rotation = WholeDegrees(Direction(rectangle.m_rotation));
        if (rectangle.m_paramCount == 4) {
            sides(rectangle.m_holeX, rectangle.m_holeY); // the hole is laid along the axes
        }
        return centre(rectangle) &&
               sizes({&rectangle.m_width, &rectangle.m_height, &rectangle.m_holeX, &rectangle.m_holeY});
    }
    case kSolidPolygon: {
        auto& polygon = static_cast<DrawSolidPolygon_t&>(primitive);
        // With fewer than 3 parameters no rotation is stored, so the direction starts from 0.
        const double before = polygon.m_paramCount >= 3 ? polygon.m_rotation : 0.0;
        polygon.m_rotation = WholeDegrees(Direction(before));
        if (polygon.m_paramCount < 3 && polygon.m_rotation != 0) {
            polygon.m_paramCount = 3; // the painter reads a rotation from three parameters on
        }
        // A parameter count of 5 means a rectangular hole after the rotation.
        if (polygon.m_paramCount == 5) {
            sides(polygon.m_holeX, polygon.m_holeY);
        }
        return centre(polygon) && sizes({&polygon.m_size, &polygon.m_holeX, &polygon.m_holeY});
    }
    case kMoire: {
        auto& moire = static_cast<DrawMoire_t&>(primitive);
        // Moire and thermal shapes keep their own rotation, turned like the rectangle's.
        moire.m_rotation = WholeDegrees(Direction(moire.m_rotation));
        return centre(moire) && sizes({&moire.m_outerDiameter, &moire.m_ringThickness, &moire.m_ringGap,
                                       &moire.m_crossHairThickness, &moire.m_crossHairLength});
    }
    case kThermal: {
        auto& thermal = static_cast<DrawThermal_t&>(primitive);
        thermal.m_rotation = WholeDegrees(Direction(thermal.m_rotation));
        return centre(thermal) &&
               sizes({&thermal.m_outerDiameter, &thermal.m_innerDiameter, &thermal.m_gapThickness});
    }
    default: // markers, repeats and kinds of no known class keep what they are
        return true;
    }
}

} // namespace orv
