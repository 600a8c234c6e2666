#pragma once

#include "core/QDataReader.h"
#include "core/QDataWriter.h"
#include "core/drawing/DrawList.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace orv {

// The stored form of a drawing: one record per primitive, each a 32-bit size in 16-bit words (the
// size field, the kind word and the parameters), the 16-bit kind and 16-bit parameters, all
// little-endian; the record of size 3 and kind 0 ends the drawing. The overlay options keep a
// drawing this way, and copying a drawing goes through it.
namespace drawing_records {
// The 6 bytes of the end record.
inline constexpr uint32_t kTerminatorBytes = 6;
// No record this program writes is longer; a longer size ends a drawing where it stands.
inline constexpr uint32_t kMaxRecordWords = 14;
inline constexpr uint32_t kMinRecordWords = 3;
// The record's size in words for a kind the format holds, else 0.
constexpr uint32_t RecordWordsOf(int32_t kind) {
    switch (kind) {
    case draw_kind::kRepeat:
    case draw_kind::kEllipse:
    case draw_kind::kRectangle:
        return 7;
    case draw_kind::kPoint:
    case draw_kind::kLineTo:
    case draw_kind::kMoveTo:
        return 5;
    case draw_kind::kSolidRectangle:
    case draw_kind::kMoire:
        return 12;
    case draw_kind::kThermal:
    case draw_kind::kSolidCircle:
        return 9;
    case draw_kind::kSolidPolygon:
        return 13;
    case draw_kind::kArc:
        return 11;
    case draw_kind::kSolidOval:
        return 10;
    default:
        return 0;
    }
}
} // namespace drawing_records

// Writes every primitive from head on in list order, then the end record. A primitive whose kind the
// format does not hold (or whose class does not match its kind) is left out with a debug line.
// Coordinates outside -32768..32767 are written as their low 16 bits.
void WriteOverlayDrawingRecords(QDataWriter& writer, const DrawBase_t* head);
// The same for a drawing written in parts: the records of the primitives alone, then, after the last
// part, the end record alone.
void WriteOverlayDrawingRecordsPart(QDataWriter& writer, const DrawBase_t* head);
void WriteOverlayDrawingRecordsEnd(QDataWriter& writer);
// The records of the drawing from head on with their end record, in a buffer of their exact size.
std::vector<uint8_t> OverlayDrawingRecordsOf(const DrawBase_t* head);
// The same without the end record: one part of a drawing written as it is read.
std::vector<uint8_t> OverlayDrawingRecordsPartOf(const DrawBase_t* head);

// Reads records up to the end record (or a record longer than the format allows, which ends the
// drawing quietly) and returns the primitives. A record that is shorter than its kind needs, a size
// below 3, a record running past the end of the source, or exhausted memory fails with
// QOutOfMemoryException; nothing made so far survives.
DrawList ReadOverlayDrawingRecords(QDataReader& reader);

// A stored drawing read in place: its records checked once, then walked primitive by primitive, each
// decoded (and turned) into the view's own slot only when it is looked at. Painting, measuring and
// turning a large drawing this way hold nothing of it beside its records but one primitive. A copy
// shares the records and is cheap; looking at a primitive fills the copy's own slot, so each thread
// walks a copy of its own.
class DrawRecordView {
public:
    // Where a primitive's record starts in the records.
    using Position = size_t;

    // An empty drawing.
    DrawRecordView() = default;
    // Checks the records as ReadOverlayDrawingRecords reads them and fails as it does (with
    // QOutOfMemoryException); the drawing ends at the end record or at a record longer than the format
    // allows. Null records are an empty drawing.
    explicit DrawRecordView(std::shared_ptr<const std::vector<uint8_t>> records);
    DrawRecordView(const DrawRecordView& other);
    DrawRecordView& operator=(const DrawRecordView& other);
    ~DrawRecordView();

    // The same records with every primitive turned by |quarterTurns| quarter turns with the sign of
    // quarterTurns, as BuildDrawList turns a copy; nothing is copied.
    DrawRecordView Turned(int32_t quarterTurns) const;
    int32_t GetQuarterTurns() const { return m_turns; }
    const std::shared_ptr<const std::vector<uint8_t>>& GetRecords() const { return m_records; }

    // The walk over the primitives, in list order; records of a kind of no primitive are passed over.
    Position Begin() const { return m_begin; }
    Position End() const { return m_end; }
    bool IsEmpty() const { return m_begin == m_end; }
    Position Next(Position at) const;
    int32_t KindAt(Position at) const;
    // The primitive whose record starts there, valid until the next Get on this view; its links are
    // null.
    const DrawBase_t& Get(Position at) const;

private:
    static constexpr size_t kSlotBytes =
        std::max({sizeof(DrawRepeat_t), sizeof(DrawPoint_t), sizeof(DrawRect_t), sizeof(DrawArc_t),
                  sizeof(DrawSolidCircle_t), sizeof(DrawSolidOval_t), sizeof(DrawSolidRectangle_t),
                  sizeof(DrawSolidPolygon_t), sizeof(DrawMoire_t), sizeof(DrawThermal_t)});

    uint32_t WordsAt(Position at) const;
    // The first record at or after `at` that holds a primitive.
    Position Skip(Position at) const;
    void ClearSlot() const;

    std::shared_ptr<const std::vector<uint8_t>> m_records;
    Position m_begin = 0;
    Position m_end = 0;
    int32_t m_turns = 0;
    alignas(std::max_align_t) mutable std::byte m_slot[kSlotBytes] = {};
    mutable DrawBase_t* m_made = nullptr;
};

// Turns one primitive by quarter turns about the origin (negative: the other way), as a drawing
// shown turned turns each of its primitives.
void TurnPrimitive(DrawBase_t& primitive, int32_t quarterTurns);

// The records of the drawing the view shows (turned as it shows it), with their end record.
std::vector<uint8_t> OverlayDrawingRecordsOf(const DrawRecordView& drawing);

} // namespace orv
