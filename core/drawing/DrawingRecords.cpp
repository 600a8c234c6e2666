/*
 * Converts drawing primitives to and from the stored record form, and lets a stored drawing be
 * read in place. Writing walks a primitive list, sizes each record with WordsOf and encodes it
 * with EncodeParameters, either straight into the writer's buffer or through a local record. A
 * counting writer turns every buffer builder into two passes: first measure, then fill a vector of
 * exactly that size. Reading and DrawRecordView share DecodeRecord, which fills parameters in
 * stored order into an object placed by a caller-supplied maker: appended to a DrawList, or built
 * in the view's one slot. Both reject the same malformed records with QOutOfMemoryException.
 */
#include "core/drawing/DrawingRecords.h"

#include "core/ByteCodec.h"
#include "core/QException.h"
#include "platform/debug/DebugOutput.h"

#include <cstdio>
#include <cstdlib>
#include <new>
#include <typeinfo>

namespace orv {
namespace {

// The one message every load failure carries, in both the reader and the view: memory ran out, or
// a record was too short or ran past its source.
constexpr const char* kLoadFailure =
    "Memory exhausted while creating the OVR list [QOverlayOptions::LoadList].";

// Only a primitive of exactly the class its kind names is written: the fields of any other would be
// read from an object that does not have them.
template <typename T> const T* As(const DrawBase_t& primitive) {
    return typeid(primitive) == typeid(T) ? static_cast<const T*>(&primitive) : nullptr;
}

// The record's size in words when the format can hold the primitive, else 0.
uint32_t WordsOf(const DrawBase_t& primitive) {
    using namespace draw_kind;
    // Each count is the 4-byte size field, the kind word and the parameters EncodeParameters
    // writes, in 16-bit words, and must agree with RecordWordsOf and DecodeRecord. For example, a
    // thermal is 4 + 2 + 6 parameters of 2 bytes = 18 bytes = 9 words. A kPoint primitive whose
    // object is a DrawRect_t gives 0 and is left out.
    switch (primitive.m_kind) {
    case kRepeat:
        return As<DrawRepeat_t>(primitive) != nullptr ? 7 : 0;
    case kPoint:
    case kLineTo:
    case kMoveTo:
        return As<DrawPoint_t>(primitive) != nullptr ? 5 : 0;
    case kSolidRectangle:
        return As<DrawSolidRectangle_t>(primitive) != nullptr ? 12 : 0;
    case kMoire:
        return As<DrawMoire_t>(primitive) != nullptr ? 12 : 0;
    case kThermal:
        return As<DrawThermal_t>(primitive) != nullptr ? 9 : 0;
    case kSolidPolygon:
        return As<DrawSolidPolygon_t>(primitive) != nullptr ? 13 : 0;
    case kEllipse:
    case kRectangle:
        return As<DrawRect_t>(primitive) != nullptr ? 7 : 0;
    case kArc:
        return As<DrawArc_t>(primitive) != nullptr ? 11 : 0;
    case kSolidCircle:
        return As<DrawSolidCircle_t>(primitive) != nullptr ? 9 : 0;
    case kSolidOval:
        return As<DrawSolidOval_t>(primitive) != nullptr ? 10 : 0;
    default:
        return 0;
    }
}

// Coordinates are written as their low 16 bits.
void PutWord(uint8_t*& cursor, int32_t value) {
    // Pairs with Coordinate, which sign-extends: -5 goes out as 0xFFFB and reads back as -5, while
    // 70000 goes out and reads back as 4464.
    PutLE(cursor, static_cast<uint16_t>(value));
}
// Written as 1 or 0; IsSet reads only an exact 1 as true.
void PutFlag(uint8_t*& cursor, bool value) {
    PutLE(cursor, static_cast<uint16_t>(value ? 1 : 0));
}

// The parameters of a primitive that WordsOf accepted, in stored order.
void EncodeParameters(const DrawBase_t& primitive, uint8_t* cursor) {
    using namespace draw_kind;
    // Parameters start right after the size field and kind word the caller has written. The order
    // here is the order DecodeRecord reads them back, so reordering either side alone corrupts
    // every stored drawing of that kind.
    switch (primitive.m_kind) {
    case kRepeat: {
        const auto& r = static_cast<const DrawRepeat_t&>(primitive);
        PutLE(cursor, r.m_xRepeat);
        PutLE(cursor, r.m_yRepeat);
        PutLE(cursor, r.m_xStep);
        PutLE(cursor, r.m_yStep);
        break;
    }
    case kPoint:
    case kLineTo:
    case kMoveTo: {
        // y comes before x, as in every coordinate pair of the format.
        const auto& q = static_cast<const DrawPoint_t&>(primitive);
        PutWord(cursor, q.m_y);
        PutWord(cursor, q.m_x);
        break;
    }
    case kSolidRectangle: {
        const auto& r = static_cast<const DrawSolidRectangle_t&>(primitive);
        PutWord(cursor, r.m_y);
        PutWord(cursor, r.m_x);
        PutFlag(cursor, r.m_flag);
        PutLE(cursor, r.m_paramCount);
        PutLE(cursor, r.m_width);
        PutLE(cursor, r.m_height);
        PutLE(cursor, r.m_holeX);
        PutLE(cursor, r.m_holeY);
        PutLE(cursor, r.m_rotation);
        break;
    }
    case kMoire: {
        const auto& m = static_cast<const DrawMoire_t&>(primitive);
        PutWord(cursor, m.m_y);
        PutWord(cursor, m.m_x);
        PutLE(cursor, m.m_outerDiameter);
        PutLE(cursor, m.m_ringThickness);
        PutLE(cursor, m.m_ringGap);
        PutLE(cursor, m.m_maxRings);
        PutLE(cursor, m.m_crossHairThickness);
        PutLE(cursor, m.m_crossHairLength);
        PutLE(cursor, m.m_rotation);
        break;
    }
    case kThermal: {
        const auto& t = static_cast<const DrawThermal_t&>(primitive);
        PutWord(cursor, t.m_y);
        PutWord(cursor, t.m_x);
        PutLE(cursor, t.m_outerDiameter);
        PutLE(cursor, t.m_innerDiameter);
        PutLE(cursor, t.m_gapThickness);
        PutLE(cursor, t.m_rotation);
        break;
    }
    case kSolidPolygon: {
        const auto& g = static_cast<const DrawSolidPolygon_t&>(primitive);
        PutWord(cursor, g.m_y);
        PutWord(cursor, g.m_x);
        PutFlag(cursor, g.m_flag);
        PutFlag(cursor, g.m_filled);
        PutLE(cursor, g.m_paramCount);
        PutLE(cursor, g.m_size);
        PutLE(cursor, g.m_vertexCount);
        PutLE(cursor, g.m_holeX);
        PutLE(cursor, g.m_holeY);
        PutLE(cursor, g.m_rotation);
        break;
    }
    case kEllipse:
    case kRectangle: {
        // The far corner (y2, x2) is stored before the first corner.
        const auto& b = static_cast<const DrawRect_t&>(primitive);
        PutWord(cursor, b.m_y2);
        PutWord(cursor, b.m_x2);
        PutWord(cursor, b.m_y);
        PutWord(cursor, b.m_x);
        break;
    }
    case kArc: {
        const auto& a = static_cast<const DrawArc_t&>(primitive);
        PutWord(cursor, a.m_y2);
        PutWord(cursor, a.m_x2);
        PutWord(cursor, a.m_y);
        PutWord(cursor, a.m_x);
        PutWord(cursor, a.m_startY);
        PutWord(cursor, a.m_startX);
        PutWord(cursor, a.m_endY);
        PutWord(cursor, a.m_endX);
        break;
    }
    case kSolidCircle: {
        const auto& c = static_cast<const DrawSolidCircle_t&>(primitive);
        PutWord(cursor, c.m_y);
        PutWord(cursor, c.m_x);
        PutLE(cursor, c.m_paramCount);
        PutLE(cursor, c.m_diameter);
        PutLE(cursor, c.m_holeX);
        PutLE(cursor, c.m_holeY);
        break;
    }
    case kSolidOval: {
        const auto& o = static_cast<const DrawSolidOval_t&>(primitive);
        PutWord(cursor, o.m_y);
        PutWord(cursor, o.m_x);
        PutLE(cursor, o.m_paramCount);
        PutLE(cursor, o.m_width);
        PutLE(cursor, o.m_height);
        PutLE(cursor, o.m_holeX);
        PutLE(cursor, o.m_holeY);
        break;
    }
    default:
        break;
    }
}

// Reads a 16-bit coordinate and sign-extends it, so 0xFFFB gives -5.
int32_t Coordinate(const uint8_t*& cursor) {
    return GetLE<int16_t>(cursor);
}
uint16_t Unsigned(const uint8_t*& cursor) {
    return GetLE<uint16_t>(cursor);
}
// Any value other than 1, including 2, reads as false.
bool IsSet(const uint8_t*& cursor) {
    return GetLE<uint16_t>(cursor) == 1;
}

// Makes the primitive of a record whose kind the format holds and whose parameters are all present,
// in the place `make` gives for its class.
template <typename Make> void DecodeRecord(const Make& make, int32_t kind, const uint8_t* cursor) {
    using namespace draw_kind;
    // The make callback both chooses the class and places the object; this switch only fills its
    // fields. A kind not listed makes nothing, which Get checks for afterwards. Words beyond those
    // read here are never looked at, so a record longer than its kind needs decodes the same as an
    // exact one.
    switch (kind) {
    case kRepeat: {
        // The dependent call needs the template keyword to name the maker's operator() with an
        // explicit class.
        auto* r = make.template operator()<DrawRepeat_t>(kind);
        r->m_xRepeat = Unsigned(cursor);
        r->m_yRepeat = Unsigned(cursor);
        r->m_xStep = GetLE<int16_t>(cursor);
        r->m_yStep = GetLE<int16_t>(cursor);
        break;
    }
    case kPoint:
    case kLineTo:
    case kMoveTo: {
        auto* q = make.template operator()<DrawPoint_t>(kind);
        q->m_y = Coordinate(cursor);
        q->m_x = Coordinate(cursor);
        break;
    }
    case kSolidRectangle: {
        auto* r = make.template operator()<DrawSolidRectangle_t>(kind);
        r->m_y = Coordinate(cursor);
        r->m_x = Coordinate(cursor);
        r->m_flag = IsSet(cursor);
        r->m_paramCount = Unsigned(cursor);
        r->m_width = Unsigned(cursor);
        r->m_height = Unsigned(cursor);
        r->m_holeX = Unsigned(cursor);
        r->m_holeY = Unsigned(cursor);
        r->m_rotation = Unsigned(cursor);
        break;
    }
    case kMoire: {
        auto* m = make.template operator()<DrawMoire_t>(kind);
        m->m_y = Coordinate(cursor);
        m->m_x = Coordinate(cursor);
        m->m_outerDiameter = Unsigned(cursor);
        m->m_ringThickness = Unsigned(cursor);
        m->m_ringGap = Unsigned(cursor);
        m->m_maxRings = Unsigned(cursor);
        m->m_crossHairThickness = Unsigned(cursor);
        m->m_crossHairLength = Unsigned(cursor);
        m->m_rotation = Unsigned(cursor);
        break;
    }
    case kThermal: {
        auto* t = make.template operator()<DrawThermal_t>(kind);
        t->m_y = Coordinate(cursor);
        t->m_x = Coordinate(cursor);
        t->m_outerDiameter = Unsigned(cursor);
        t->m_innerDiameter = Unsigned(cursor);
        t->m_gapThickness = Unsigned(cursor);
        t->m_rotation = Unsigned(cursor);
        break;
    }
    case kSolidPolygon: {
        auto* g = make.template operator()<DrawSolidPolygon_t>(kind);
        g->m_y = Coordinate(cursor);
        g->m_x = Coordinate(cursor);
        g->m_flag = IsSet(cursor);
        g->m_filled = IsSet(cursor);
        g->m_paramCount = Unsigned(cursor);
        g->m_size = Unsigned(cursor);
        g->m_vertexCount = Unsigned(cursor);
        g->m_holeX = Unsigned(cursor);
        g->m_holeY = Unsigned(cursor);
        g->m_rotation = Unsigned(cursor);
        break;
    }
    case kEllipse:
    case kRectangle: {
        auto* b = make.template operator()<DrawRect_t>(kind);
        b->m_y2 = Coordinate(cursor);
        b->m_x2 = Coordinate(cursor);
        b->m_y = Coordinate(cursor);
        b->m_x = Coordinate(cursor);
        break;
    }
    case kArc: {
        auto* a = make.template operator()<DrawArc_t>(kind);
        a->m_y2 = Coordinate(cursor);
        a->m_x2 = Coordinate(cursor);
        a->m_y = Coordinate(cursor);
        a->m_x = Coordinate(cursor);
        a->m_startY = Coordinate(cursor);
        a->m_startX = Coordinate(cursor);
        a->m_endY = Coordinate(cursor);
        a->m_endX = Coordinate(cursor);
        break;
    }
    case kSolidCircle: {
        auto* c = make.template operator()<DrawSolidCircle_t>(kind);
        c->m_y = Coordinate(cursor);
        c->m_x = Coordinate(cursor);
        c->m_paramCount = Unsigned(cursor);
        c->m_diameter = Unsigned(cursor);
        c->m_holeX = Unsigned(cursor);
        c->m_holeY = Unsigned(cursor);
        break;
    }
    case kSolidOval: {
        auto* o = make.template operator()<DrawSolidOval_t>(kind);
        o->m_y = Coordinate(cursor);
        o->m_x = Coordinate(cursor);
        o->m_paramCount = Unsigned(cursor);
        o->m_width = Unsigned(cursor);
        o->m_height = Unsigned(cursor);
        o->m_holeX = Unsigned(cursor);
        o->m_holeY = Unsigned(cursor);
        break;
    }
    default:
        break;
    }
}

// The kind is printed in hex and snprintf cuts the line to 64 bytes. It goes only to the platform
// debug output; nothing is thrown, so writing carries on with the next primitive.
void ReportUnsupported(int32_t kind) {
    char line[64];
    std::snprintf(line, sizeof line, "meta function %0x not supported.\n", static_cast<unsigned>(kind));
    OutputDebugString(line);
}

} // namespace

// A complete drawing is its parts followed by exactly one end record.
void WriteOverlayDrawingRecords(QDataWriter& writer, const DrawBase_t* head) {
    WriteOverlayDrawingRecordsPart(writer, head);
    WriteOverlayDrawingRecordsEnd(writer);
}

// The first pass only counts bytes; the second fills a vector of exactly that size. Both walk the
// same list, so they agree in length. An unsupported primitive gives its debug line once per pass.
std::vector<uint8_t> OverlayDrawingRecordsPartOf(const DrawBase_t* head) {
    QCharCounterDataWriter counter;
    WriteOverlayDrawingRecordsPart(counter, head);
    std::vector<uint8_t> records(counter.m_count);
    QCharArrayDataWriter writer(records.data(), counter.m_count);
    WriteOverlayDrawingRecordsPart(writer, head);
    return records;
}

// As OverlayDrawingRecordsPartOf, but both passes also write the end record, so the vector is 6
// bytes longer.
std::vector<uint8_t> OverlayDrawingRecordsOf(const DrawBase_t* head) {
    QCharCounterDataWriter counter;
    WriteOverlayDrawingRecords(counter, head);
    std::vector<uint8_t> records(counter.m_count);
    QCharArrayDataWriter writer(records.data(), counter.m_count);
    WriteOverlayDrawingRecords(writer, head);
    return records;
}

// A null head writes nothing. Records are sized and written one primitive at a time, following
// m_next to the end of the list.
void WriteOverlayDrawingRecordsPart(QDataWriter& writer, const DrawBase_t* head) {
    // A sizing run needs only the records' sizes.
    auto* counter = dynamic_cast<QCharCounterDataWriter*>(&writer);
    // Room for the longest record, 14 words or 28 bytes, for when the writer cannot lend its own
    // buffer.
    uint8_t record[2 * drawing_records::kMaxRecordWords];
    for (const DrawBase_t* primitive = head; primitive != nullptr; primitive = primitive->m_next) {
        const uint32_t words = WordsOf(*primitive);
        if (words == 0) {
            ReportUnsupported(primitive->m_kind);
        } else if (counter != nullptr) {
            // Counts the same bytes the encoding branch would write, without touching any memory.
            counter->m_count += 2 * words;
        } else {
            // Encoded in the writer's own buffer where it has room, else assembled and written.
            uint8_t* place = writer.Claim(2 * words);
            uint8_t* cursor = place != nullptr ? place : record;
            // The size is written as 4 bytes and counts itself: a point record of 5 words is 4
            // size bytes, 2 kind bytes and 4 parameter bytes.
            PutLE(cursor, words);
            PutLE(cursor, static_cast<uint16_t>(primitive->m_kind));
            EncodeParameters(*primitive, cursor);
            if (place == nullptr) {
                // Only the assembled copy needs writing; bytes encoded in place are already in the
                // writer's buffer.
                writer.Write(record, 2 * words);
            }
        }
    }
}

// The end record is a 3-word size and kind 0, 6 bytes in all, matching the kind-0 check in both
// readers.
void WriteOverlayDrawingRecordsEnd(QDataWriter& writer) {
    uint8_t terminator[drawing_records::kTerminatorBytes];
    uint8_t* cursor = terminator;
    PutLE(cursor, drawing_records::kMinRecordWords);
    PutLE(cursor, uint16_t{0});
    writer.Write(terminator, sizeof terminator);
}

// Records are consumed one at a time. The list is built in place and returned only once the end
// record or an oversized size field stops the loop.
DrawList ReadOverlayDrawingRecords(QDataReader& reader) {
    DrawList list;
    try {
        // Holds the largest record minus its size field: 24 bytes.
        uint8_t rest[2 * drawing_records::kMaxRecordWords - 4];
        for (;;) {
            const uint32_t words = reader.ReadU32();
            // An oversized size ends the drawing without reading that record's remaining bytes.
            if (words > drawing_records::kMaxRecordWords) {
                break;
            }
            if (words < drawing_records::kMinRecordWords) {
                reader.ThrowInsufficient();
            }
            // Decoded in the reader's own buffer where it holds the record, else copied out first.
            const uint8_t* cursor = reader.Take(2 * words - 4);
            if (cursor == nullptr) {
                reader.Read(rest, 2 * words - 4);
                cursor = rest;
            }
            // The kind is checked only after the whole record is consumed, so the reader ends just
            // past the end record.
            const auto kind = static_cast<int32_t>(GetLE<uint16_t>(cursor));
            if (kind == 0) {
                break;
            }
            // Unknown kinds need only the minimum size. Known ones must hold all their parameters;
            // extra trailing words are consumed and ignored.
            const uint32_t needed = drawing_records::RecordWordsOf(kind);
            if (needed == 0) {
                continue; // a kind of no primitive: its bytes are passed over
            }
            if (words < needed) {
                reader.ThrowInsufficient();
            }
            // Each record appends a new primitive of the decoded class, so list order follows
            // record order.
            DecodeRecord([&list]<typename T>(int32_t made) { return list.Append<T>(made); }, kind, cursor);
        }
    } catch (const QException&) {
        // Any QException raised inside the loop, and any allocation failure, leaves as
        // QOutOfMemoryException; the partly built list is destroyed during unwinding.
        throw QOutOfMemoryException(kLoadFailure);
    } catch (const std::bad_alloc&) {
        throw QOutOfMemoryException(kLoadFailure);
    }
    return list;
}

} // namespace orv

namespace orv {

// Walks the whole buffer once, checking that each size field fits, each record lies inside the
// buffer and each known kind is long enough. Later reads through WordsAt and KindAt depend on this
// and do no checks of their own. A buffer that runs out before an end record or oversized size
// throws.
DrawRecordView::DrawRecordView(std::shared_ptr<const std::vector<uint8_t>> records)
    : m_records(std::move(records)) {
    if (m_records == nullptr) {
        return;
    }
    // The same rules as ReadOverlayDrawingRecords, checked once so the walk needs none.
    const size_t size = m_records->size();
    const uint8_t* bytes = m_records->data();
    size_t at = 0;
    for (;;) {
        // The size field itself must fit; reaching the buffer's end without an end record fails
        // here.
        if (size - at < 4) {
            throw QOutOfMemoryException(kLoadFailure);
        }
        const uint8_t* cursor = bytes + at;
        const uint32_t words = GetLE<uint32_t>(cursor);
        if (words > drawing_records::kMaxRecordWords) {
            break;
        }
        // A record of at least 3 words also guarantees the kind word lies inside the buffer.
        if (words < drawing_records::kMinRecordWords || size - at < 2 * static_cast<size_t>(words)) {
            throw QOutOfMemoryException(kLoadFailure);
        }
        const auto kind = static_cast<int32_t>(GetLE<uint16_t>(cursor));
        if (kind == 0) {
            break;
        }
        const uint32_t needed = drawing_records::RecordWordsOf(kind);
        // Unknown kinds pass with any legal size, just as the reader skips them.
        if (needed != 0 && words < needed) {
            throw QOutOfMemoryException(kLoadFailure);
        }
        at += 2 * static_cast<size_t>(words);
    }
    // m_end is the offset of the end record or oversized record, never past it, so the walk never
    // reads that record as a primitive.
    m_end = at;
    // Records of no primitive at the front are stepped over, so Begin names a real primitive or
    // equals End.
    m_begin = Skip(0);
}

// The slot and m_made are not copied: the copy starts with an empty slot and decodes its own
// primitives.
DrawRecordView::DrawRecordView(const DrawRecordView& other)
    : m_records(other.m_records), m_begin(other.m_begin), m_end(other.m_end), m_turns(other.m_turns) {}

DrawRecordView& DrawRecordView::operator=(const DrawRecordView& other) {
    if (this != &other) {
        // The primitive placed in this view's slot is destroyed first, since the slot's contents
        // are not carried over from other.
        ClearSlot();
        m_records = other.m_records;
        m_begin = other.m_begin;
        m_end = other.m_end;
        m_turns = other.m_turns;
    }
    return *this;
}

DrawRecordView::~DrawRecordView() {
    // A primitive placed in the slot has no owner but this view and must be destroyed explicitly.
    ClearSlot();
}

// The turn replaces the view's own rather than adding to it: Turned(2) on a view turned by 1 shows
// 2 turns. The records are shared, not copied.
DrawRecordView DrawRecordView::Turned(int32_t quarterTurns) const {
    DrawRecordView turned(*this);
    turned.m_turns = quarterTurns;
    return turned;
}

// No bounds check: only positions from the walk, below m_end, are valid.
uint32_t DrawRecordView::WordsAt(Position at) const {
    const uint8_t* cursor = m_records->data() + at;
    return GetLE<uint32_t>(cursor);
}

int32_t DrawRecordView::KindAt(Position at) const {
    // The kind word follows the 4-byte size field.
    const uint8_t* cursor = m_records->data() + at + 4;
    return static_cast<int32_t>(GetLE<uint16_t>(cursor));
}

DrawRecordView::Position DrawRecordView::Skip(Position at) const {
    // Stops at m_end even though the end record's kind 0 has no primitive, so the walk cannot step
    // onto it.
    while (at < m_end && drawing_records::RecordWordsOf(KindAt(at)) == 0) {
        at += 2 * static_cast<size_t>(WordsAt(at));
    }
    return at;
}

DrawRecordView::Position DrawRecordView::Next(Position at) const {
    // Example: a 5-word record at offset 0 leads to offset 10, then on past any records of no
    // primitive.
    return Skip(at + 2 * static_cast<size_t>(WordsAt(at)));
}

void DrawRecordView::ClearSlot() const {
    // The object was made with placement new in m_slot, so only its destructor runs; the storage
    // stays.
    if (m_made != nullptr) {
        m_made->~DrawBase_t();
        m_made = nullptr;
    }
}

// Each call destroys the previous primitive, decodes this one from the bytes after its 6-byte
// header and turns it. A reference from an earlier Get must not be used afterwards.
const DrawBase_t& DrawRecordView::Get(Position at) const {
    ClearSlot();
    DecodeRecord(
        [this]<typename T>(int32_t kind) {
            // Checks at compile time that every class the decoder can make fits in the slot and is
            // suitably aligned.
            static_assert(sizeof(T) <= kSlotBytes);
            static_assert(alignof(T) <= alignof(std::max_align_t));
            T* made = new (m_slot) T(nullptr);
            // The kind comes from the record because one class serves several kinds, such as
            // DrawPoint_t for kPoint, kLineTo and kMoveTo.
            made->m_kind = kind;
            m_made = made;
            return made;
        },
        KindAt(at), m_records->data() + at + 6);
    if (m_made == nullptr) {
        // No walk stops at a record of no primitive; one asked for anyway is a primitive of no class,
        // which paints and measures nothing.
        m_made = new (m_slot) DrawBase_t(nullptr);
    }
    // The records hold the unturned drawing, so the view's turn is applied on every decode.
    TurnPrimitive(*m_made, m_turns);
    return *m_made;
}

void TurnPrimitive(DrawBase_t& primitive, int32_t quarterTurns) {
    // The count is taken in 64 bits, so INT32_MIN, whose magnitude does not fit in int32_t,
    // becomes 2147483648 turns. For example, -3 gives three Rotate90(-1) calls and 0 gives none.
    const int16_t direction = quarterTurns < 0 ? -1 : 1;
    const auto turns = static_cast<uint64_t>(std::llabs(static_cast<int64_t>(quarterTurns)));
    for (uint64_t i = 0; i < turns; ++i) {
        primitive.Rotate90(direction);
    }
}

// Each Get yields one primitive with null links, so each part call writes exactly one record. Both
// passes decode and turn every primitive afresh and must agree byte for byte.
std::vector<uint8_t> OverlayDrawingRecordsOf(const DrawRecordView& drawing) {
    QCharCounterDataWriter counter;
    for (size_t at = drawing.Begin(); at != drawing.End(); at = drawing.Next(at)) {
        WriteOverlayDrawingRecordsPart(counter, &drawing.Get(at));
    }
    WriteOverlayDrawingRecordsEnd(counter);
    std::vector<uint8_t> records(counter.m_count);
    QCharArrayDataWriter writer(records.data(), counter.m_count);
    for (size_t at = drawing.Begin(); at != drawing.End(); at = drawing.Next(at)) {
        WriteOverlayDrawingRecordsPart(writer, &drawing.Get(at));
    }
    WriteOverlayDrawingRecordsEnd(writer);
    return records;
}

} // namespace orv
