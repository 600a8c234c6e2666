#pragma once

#include "core/drawing/DrawList.h"
#include "core/drawing/DrawingRecords.h"

#include <cstdint>
#include <string>

namespace orv {

// The model's half of the overlay picture utility: copying and turning a drawing, measuring it, and
// the size of a source file. The Qt class COverlayUtility forwards to these; the overlay control and
// the editors' model code call them directly.

struct DrawExtentPoint {
    int32_t x = 0;
    int32_t y = 0;
};

// Where a measurement starts: a minimum above and a maximum below anything a drawing can hold, so
// that a drawing that adds nothing keeps them (and its extent reads as empty).
inline constexpr int32_t kDrawExtentMinimumStart = 655350;
inline constexpr int32_t kDrawExtentMaximumStart = -655351;

// What one paint of a drawing may draw: every primitive once, and for each further copy of a repeat
// block as many primitives as the block holds. The importers refuse a drawing that needs more; a
// stored one is painted up to it, a block whose copies do not fit painting its first copy only (and
// measured so).
inline constexpr uint64_t kMaxPaintedPrimitives = 3000000;

// A list's primitives walked as a DrawRecordView walks stored records, so the painter and the
// measurements take either.
struct DrawListWalk {
    using Position = const DrawBase_t*;
    const DrawBase_t* m_head = nullptr;
    Position Begin() const { return m_head; }
    static Position End() { return nullptr; }
    static Position Next(Position at) { return at->m_next; }
    static int32_t KindAt(Position at) { return at->m_kind; }
    static const DrawBase_t& Get(Position at) { return *at; }
};

// The primitives of the repeat block opened by `repeat`: those after it up to the next repeat
// primitive or the end.
template <typename Walk> uint64_t RepeatBlockSize(const Walk& walk, typename Walk::Position repeat) {
    uint64_t size = 0;
    for (auto at = walk.Next(repeat); at != walk.End() && walk.KindAt(at) != draw_kind::kRepeat;
         at = walk.Next(at)) {
        ++size;
    }
    return size;
}

// The part of kMaxPaintedPrimitives one paint (or measurement) has left, and the one rule by which the
// painter, the measurement of a drawing's extent and the count of its painted primitives all charge
// it, primitive by primitive in list order. A repeat of two or more copies takes all its copies at
// once (copies times its block's size) when they fit, and its block's primitives are then paid for;
// when they do not fit its block is painted once. Any other primitive takes one and is painted only
// when that fits.
class DrawPaintBudget {
public:
    // For the primitive met next: whether it is painted; for a repeat, whether its block's copies are.
    bool Meet(const DrawBase_t& primitive) { return Meet(DrawListWalk{&primitive}, &primitive, primitive); }
    // The same for a primitive of a walk: the primitive at `at` (looked at already).
    template <typename Walk>
    bool Meet(const Walk& walk, typename Walk::Position at, const DrawBase_t& primitive) {
        return Meet(primitive, [&walk, at] { return RepeatBlockSize(walk, at); });
    }
    // Whether something did not fit.
    bool Exceeded() const { return m_exceeded; }
    // What has been taken.
    uint64_t Taken() const { return kMaxPaintedPrimitives - m_left; }

private:
    // blockSize() counts a repeat's block; asked for repeats only.
    template <typename BlockSize> bool Meet(const DrawBase_t& primitive, const BlockSize& blockSize) {
        const auto* repeat =
            primitive.m_kind == draw_kind::kRepeat ? dynamic_cast<const DrawRepeat_t*>(&primitive) : nullptr;
        if (repeat == nullptr) {
            return m_inPaidBlock || Take(1);
        }
        const uint64_t copies = static_cast<uint64_t>(repeat->m_xRepeat) * repeat->m_yRepeat;
        m_inPaidBlock = copies >= 2 && Take(copies * blockSize());
        return m_inPaidBlock;
    }
    bool Take(uint64_t count) {
        if (count > m_left) {
            m_exceeded = true;
            return false;
        }
        m_left -= count;
        return true;
    }

    uint64_t m_left = kMaxPaintedPrimitives;
    bool m_exceeded = false;
    bool m_inPaidBlock = false;
};

// How many primitives one paint of the drawing paints, repeat copies included, within the budget.
uint64_t CountPaintedPrimitives(const DrawBase_t* drawing);
uint64_t CountPaintedPrimitives(const DrawRecordView& drawing);

// A deep copy of the list, every primitive turned by |quarterTurns| quarter turns with the sign of
// quarterTurns; an empty list gives an empty copy. The copy goes through the stored record form, so a
// primitive that form cannot hold is left out. Raises QOutOfMemoryException when memory runs out.
DrawList BuildDrawList(const DrawBase_t* drawing, int32_t quarterTurns);
// The list of the stored drawing as the view shows it (turned by the view's quarter turns).
DrawList BuildDrawList(const DrawRecordView& drawing);

// The box every painted pixel of the drawing lies in, in drawing units. Starts from
// kDrawExtentMinimumStart / kDrawExtentMaximumStart; an empty drawing leaves them so.
void GetDrawListExtent(const DrawBase_t* drawing, DrawExtentPoint& minimum, DrawExtentPoint& maximum);
void GetDrawListExtent(const DrawRecordView& drawing, DrawExtentPoint& minimum, DrawExtentPoint& maximum);

// The corners a drawing is first laid with, the first on the top-left of where it is shown, the second
// on the bottom-right: seen from the top as CAD tools and Gerber viewers show a board, its y axis
// pointing up (the extent's top is the first corner's y).
struct DrawExtentCorners {
    DrawExtentPoint first;
    DrawExtentPoint second;
};
DrawExtentCorners TopViewCorners(DrawExtentPoint minimum, DrawExtentPoint maximum);

// The circumradius a polygon of that outer size and vertex count is painted with; 0 below 3 vertices.
double PolygonCircumradius(uint16_t size, uint16_t vertexCount);

// The size in bytes (low 32 bits) of the file as the file system reports it; 0 when it has none.
uint32_t GetSourceFileSize(const std::string& path);

} // namespace orv
