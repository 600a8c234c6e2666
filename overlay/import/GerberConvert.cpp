#include "overlay/import/GerberConvert.h"

#include "core/QException.h"
#include "core/drawing/DrawingRecords.h"
#include "core/drawing/OverlayDrawingUtility.h"
#include "overlay/import/DrawingSimilarity.h"
#include "overlay/import/GerberRoutines.h"
#include "overlay/import/ImportReader.h"
#include "overlay/import/ImportWork.h"
#include "platform/CLocale.h"
#include "platform/ui/Prompt.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <limits>
#include <memory>
#include <new>
#include <numbers>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace orv {
namespace {

constexpr double kInches = 254.0;
constexpr double kMillimetres = 10.0;
// What a file may make: one primitive for every two bytes read, beyond a fixed allowance. A track or
// a flash statement takes well over two bytes; without a bound a few bytes that flash a large macro
// over and over would make memory run out. (The time the import may take is ImportWork's.)
constexpr uint64_t kBytesPerPrimitive = 2;
constexpr uint64_t kPrimitiveAllowance = 200000;
// An import into records turns its primitives into records once this many have gathered.
constexpr uint64_t kPrimitivesPerRecordsPart = 16384;
// The parameters of macro flashes kept parsed, over all apertures: a macro is parsed once for each
// aperture made of it, then each flash lays what it made. Past this, flashes parse again.
constexpr uint64_t kMaxKeptMacroValues = uint64_t{4} << 20U;

// Ends the import with nothing made.
struct Stop {};
// Ends it because the drawing would take more than a paint may draw.
struct TooLarge {};
// A value past what its field holds: the object that uses it (a flash, an arc, a point of a track) is
// left out, and the rest of the drawing is made.
struct DropObject {};

struct Aperture {
    int64_t number = 0;
    std::string templateName;
    std::optional<std::string> modifiers;
    // The unit in force where the aperture was defined; none when no unit was set yet (the unit of
    // the flash then holds).
    std::optional<double> unitFactor;
    // A macro aperture's primitives as its modifiers make them, once flashed: what the flash lays.
    std::optional<std::vector<std::vector<float>>> macroShapes;
    // A standard aperture's modifiers, once flashed, before the unit is applied.
    std::optional<std::vector<double>> templateValues;
};

struct Macro {
    std::string name;
    std::string body;
};

// A block aperture: the statements between its opening and closing statement, replayed where it is
// flashed.
struct Block {
    // Shared with a flash replaying it: a block may define its own number again while it is replayed.
    std::shared_ptr<const std::string> body;
};

// Block apertures flashed or defined inside blocks: deeper than this is a loop, not a drawing.
constexpr int kMaxBlockDepth = 16;
// What the texts of block apertures may hold together: twice the bytes read, beyond an allowance (a
// block defined inside another is kept again each time the outer one is flashed).
constexpr uint64_t kBlockBytesAllowance = 1U << 20U;

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

std::string WithoutBlanks(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (!IsBlank(c)) {
            out.push_back(c);
        }
    }
    return out;
}

// One more decimal digit of a code or coordinate: numbers have no length limit (leading zeros are
// free). False, with the number left as it was, for a value past what 64 bits hold: past what any
// drawing holds, so the statement that reads it makes nothing of it.
[[nodiscard]] bool AddDigit(int64_t& number, char digit) {
    if (number > (std::numeric_limits<int64_t>::max() - 9) / 10) {
        return false;
    }
    number = number * 10 + (digit - '0');
    return true;
}

// A code number too large for any code.
constexpr int64_t kCodeTooLarge = -2;
// A coordinate beyond this many units of the file is past any drawing (2^52: in micrometres, a
// hundred times round the earth); below it every sum and product of the arcs fits 64 bits.
constexpr int64_t kMaxCoordinate = int64_t{1} << 52U;

double Pow10(int exponent) {
    double value = 1.0;
    for (int i = 0; i < exponent; ++i) {
        value *= 10.0;
    }
    return value;
}

// A coordinate of `from` decimals in `to` decimals, to the nearest unit; one carried past every drawing
// stays just past it.
int64_t CarriedCoordinate(int64_t value, int from, int to) {
    if (from == to) {
        return value;
    }
    const double carried = from < to ? static_cast<double>(value) * Pow10(to - from)
                                     : static_cast<double>(value) / Pow10(from - to);
    const double limit = static_cast<double>(kMaxCoordinate) + 1.0;
    return static_cast<int64_t>(std::llround(std::clamp(carried, -limit, limit)));
}

bool IsStandardTemplate(const std::string& name) {
    return name == "C" || name == "R" || name == "O" || name == "P";
}

// A value of the drawing: the nearest whole unit, and only when it fits the field. Truncating would
// move every point whose scaled value lands a hair below a whole unit (326.9996 for 327, after an inch
// or a macro's arithmetic is scaled) a full unit off the copper every Gerber viewer draws.
// A value past the field drops the object it belongs to.
template <typename T> T Field(double value) {
    if (!std::isfinite(value)) {
        throw DropObject{};
    }
    const double nearest = std::round(value);
    if (nearest < static_cast<double>(std::numeric_limits<T>::min()) ||
        nearest > static_cast<double>(std::numeric_limits<T>::max())) {
        throw DropObject{};
    }
    return static_cast<T>(nearest);
}

// A pad's size: a pad the file gives some size is never made a pad of no size; one finer than the
// drawing unit is drawn one unit across, as a viewer still shows it.
uint16_t PadSize(double value) {
    const auto size = Field<uint16_t>(value);
    return size == 0 && value > 0.0 ? uint16_t{1} : size;
}

int32_t Coordinate(double value) {
    return Field<int16_t>(value);
}

uint16_t Rotation(double degrees) {
    if (!std::isfinite(degrees)) {
        throw DropObject{};
    }
    double reduced = std::fmod(degrees, 360.0);
    if (reduced < 0.0) {
        reduced += 360.0;
    }
    const auto whole = static_cast<uint16_t>(reduced);
    return whole >= 360 ? 0 : whole;
}

struct Point {
    double x = 0.0;
    double y = 0.0;
};

// Whether the point, in output units, is where the disc's centre was put.
bool OnDisc(Point at, const DrawSolidCircle_t& disc) {
    return std::trunc(at.x) == disc.m_x && std::trunc(at.y) == disc.m_y;
}

// p turned by the angle (degrees) about the origin.
Point Turned(Point p, double degrees) {
    if (degrees == 0.0) {
        return p;
    }
    const double a = degrees * std::numbers::pi / 180.0;
    const double c = std::cos(a);
    const double s = std::sin(a);
    return {p.x * c - p.y * s, p.x * s + p.y * c};
}

// One macro primitive as a flash places it: its parameters numbered from 0 after its code, and its
// offsets, in the file's unit, scaled and turned by the primitive's rotation about the flash point.
class PlacedMacroPrimitive {
public:
    PlacedMacroPrimitive(const std::vector<float>& out, Point at, double unitFactor)
        : m_out(out), m_at(at), m_unitFactor(unitFactor) {}

    size_t Count() const { return m_out.size() - 1; }
    double P(size_t i) const { return static_cast<double>(m_out[i + 1]); }
    // A parameter the primitive may leave out (a rotation): 0 when it does.
    double Optional(size_t i) const { return i < Count() ? P(i) : 0.0; }
    Point Placed(double ox, double oy, double rotation) const {
        const Point offset = Turned({ox * m_unitFactor, oy * m_unitFactor}, rotation);
        return {m_at.x + offset.x, m_at.y + offset.y};
    }

private:
    const std::vector<float>& m_out;
    Point m_at;
    double m_unitFactor;
};

class GerberImport {
public:
    explicit GerberImport(ImportSource& file) : m_file(file), m_reader(file), m_work(file) {}
    GerberImport(const GerberImport&) = delete;
    GerberImport& operator=(const GerberImport&) = delete;

    DrawList Run();
    std::vector<uint8_t> RunToRecords();

private:
    // Between statements, where no primitive made so far is changed again: the primitives gathered
    // are written as records and let go.
    void WriteRecordsPart();
    bool Next(char& c) { return m_in->ReadChar(c); }
    // Reads statements to the end of the input or of the file (true at the file's end code).
    bool Statements();
    void SkipToStar();
    // The characters up to '*' (consumed, not returned), line ends left out; Stop at the end of the
    // file. A statement is as long as the file makes it: what it holds is bounded by the file's size.
    std::string StatementText();
    // A parameter block after its '%'.
    void ParameterBlock();
    void Parameter(const std::string& code, const std::string& text);
    void FormatStatement(const std::string& text);
    void ScaleStatement(const std::string& text);
    void ApertureDefinition(const std::string& text);
    void StepAndRepeat(const std::string& text);
    // The counts and steps of a step-and-repeat statement into its marker.
    void ReadRepeat(const std::string& text, DrawRepeat_t& repeat);
    void Include(const std::string& name);
    // An aperture macro after "AM", read through `next`, up to and with the closing '%'.
    template <typename NextChar> void MacroDefinition(NextChar next);
    void GCode();
    void DCode(int64_t number);
    void FlashStatement(int64_t number);
    // Reads the digits after a code letter.
    int64_t CodeNumber();
    // True when the statement ends the file.
    bool MCode();
    void CoordinateStatement();
    // An arc from (fromX, fromY) to (x, y) about the centre the offsets give.
    void Arc(int64_t fromX, int64_t fromY, int64_t x, int64_t y, int64_t i, int64_t j);
    // An arc of the box (drawing units) from start to end, clockwise.
    void AppendArc(Point low, Point high, Point start, Point end);
    // The aperture of a track shown clear: a round one's diameter, or a rectangle's corners about a
    // point of the track (drawing units, as the object statements lay it); none for a dark track.
    struct Stroke {
        double diameter = 0.0;
        std::vector<Point> corners;
    };
    std::optional<Stroke> ClearStroke();
    void ClearTrack(Point from, Point to, const Stroke& stroke);
    void ClearArc(Point low, Point high, Point from, Point to, bool clockwise, double diameter);
    void Disc(Point at, double diameter);
    // A filled area of the outline's points.
    void Area(const std::vector<Point>& outline);
    void SetUnits(double factor);
    void SetPolarity(bool clear);
    void FilledArea(bool begin);

    // A coordinate pair in drawing units as the file gives it, and as the image lays it.
    Point RawOutput(int64_t x, int64_t y);
    Point Output(int64_t x, int64_t y) { return Placed(RawOutput(x, y)); }
    Point Placed(Point p) const {
        const DrawingSimilarity::Point at = m_image.Apply({p.x, p.y});
        return {at.x, at.y};
    }
    // Lays the primitives made after `before` (null: from the head) through the map.
    void PlaceMade(const DrawBase_t* before, const DrawingSimilarity& map);
    // The image statements (offset, rotation, mirroring) made one map again.
    void ImageChanged();
    // How the object statements lay an aperture about its flash point.
    DrawingSimilarity ObjectMap() const;
    void ObjectStatement(const std::string& code, const std::string& text);
    void ImageStatement(const std::string& code, const std::string& text);
    void BlockStatement(const std::string& text);
    void FlashBlock(const Block& block, Point raw);
    void EmitPolarity();
    // A negative image: the dark ground under the whole drawing, ahead of it.
    DrawList NegativeGround() const;
    void NoteExtent();
    void CheckBudget();
    template <typename T> T* Append(int32_t kind) {
        CheckBudget();
        ++m_gathered;
        return m_list.Append<T>(kind);
    }
    void AppendPoint(int32_t kind, Point at);
    // A point of a track: a point past the drawing's fields is left out, and so is the line from
    // it, the next line of the track starting where that point lies.
    void TrackPoint(int32_t kind, Point at);
    // What the drawing holds before an object is made, to leave the object out again.
    struct Mark {
        const DrawBase_t* tail = nullptr;
        uint64_t gathered = 0;
        bool inArea = false;
        bool shownClear = false;
    };
    Mark MarkHere() const { return {m_list.Tail(), m_gathered, m_inArea, m_shownClear}; }
    void DropSince(const Mark& mark);
    // Makes one object; a value in it past its field leaves out all it made (true when it was made).
    template <typename Make> bool Object(const Make& make) {
        const Mark mark = MarkHere();
        try {
            make();
            return true;
        } catch (const DropObject&) {
            DropSince(mark);
            return false;
        }
    }
    // The aperture, block or macro of that number or name; null when there is none. A look-up is
    // a step of work like any other.
    Aperture* FindAperture(int64_t number);
    const Block* FindBlock(int64_t number);
    const Macro* FindMacro(const std::string& name);
    // The primitives a macro aperture's flash makes, before they are laid at the flash point.
    const std::vector<std::vector<float>>& MacroShapes(Aperture& aperture, const Macro& macro,
                                                       std::vector<std::vector<float>>& parsed);
    // A flash of the selected aperture at a point as the file gives it.
    void Flash(Point raw);
    void FlashTemplate(Aperture& aperture, Point at, const DrawingSimilarity& map);
    const std::vector<double>& TemplateModifiers(Aperture& aperture);
    void FlashMacro(Aperture& aperture, Point at);
    // An obround the map turns off the axes, made as a filled outline; false when it stays an oval.
    bool ObroundOutline(double width, double height, Point at, const DrawingSimilarity& map);
    void MacroShape(const std::vector<float>& out, Point at, double unitFactor);
    // What the exposure-off primitives of one macro flash may cut: the flash's disc made last, and the
    // first of two crossing gaps through its ring.
    struct MacroCuts {
        DrawSolidCircle_t* disc = nullptr;
        std::optional<double> gapAngle;
        double gapWidth = 0.0;
    };
    void MacroCut(const std::vector<float>& out, Point at, double unitFactor, MacroCuts& cuts);
    struct MacroLine {
        Point centre;
        double width = 0.0; // along the line
        double height = 0.0;
        double rotation = 0.0; // degrees
    };
    static std::optional<MacroLine> LineOf(const std::vector<float>& out, Point at, double unitFactor);

    ImportSource& m_file;
    ImportReader m_reader;
    ImportWork m_work;
    // What statements are read from: the file, or a block aperture being flashed.
    ImportReader* m_in = &m_reader;
    DrawList m_list;
    // For an import into records: the parts written so far (each of its exact size; one buffer
    // growing by doubling would hold its old and new bytes at once) and the primitives gathered since
    // the last part (whether it writes records, and whether it failed and so made nothing, below).
    std::vector<std::vector<uint8_t>> m_recordParts;
    uint64_t m_gathered = 0;
    uint64_t m_made = 0;
    uint64_t m_painted = 0;
    uint64_t m_copies = 1; // of the open repeat block

    int m_xDigits = 0;
    int m_yDigits = 0;
    int m_xDecimals = 0;
    int m_yDecimals = 0;
    double m_scaleFactorX = 1.0; // SF
    double m_scaleFactorY = 1.0;
    double m_unitFactor = kInches;
    double m_unitScale = 1.0; // the unit factor once units are set
    bool m_unitsSet = false;
    bool m_absolute = true;
    bool m_ended = false;
    int64_t m_x = 0;
    int64_t m_y = 0;
    // Only G01, G02 and G03 set it: G04, G54, G74/G75 and the rest between an arc mode and its
    // coordinates leave it alone.
    int m_interpolation = 1;
    // G74 (the format's default): the centre offsets are unsigned and the arc spans at most a quarter
    // turn; G75: they are signed.
    bool m_singleQuadrant = true;
    bool m_clear = false;
    bool m_inArea = false;
    // A point of the track was left out: the track goes on from the next point.
    bool m_penLost = false;
    bool m_unknownShown = false;
    int m_drawCode = 0;
    int64_t m_aperture = -1;
    // The first definition of a number or name is the one flashed; a block's last.
    std::unordered_map<int64_t, Aperture> m_apertures;
    std::unordered_map<std::string, Macro> m_macros;
    std::unordered_map<int64_t, Block> m_blocks;
    uint64_t m_blockBytes = 0;
    uint64_t m_keptMacroValues = 0;
    DrawExtentPoint m_extentMinimum{kDrawExtentMinimumStart, kDrawExtentMinimumStart};
    DrawExtentPoint m_extentMaximum{kDrawExtentMaximumStart, kDrawExtentMaximumStart};
    // The image statements, and the map they make (inside a block being flashed, the map that lays
    // the block).
    double m_imageTurn = 0.0;
    double m_imageOffsetX = 0.0; // drawing units
    double m_imageOffsetY = 0.0;
    DrawingSimilarity m_image;
    // The object statements.
    double m_objectTurn = 0.0;
    double m_objectScale = 1.0;
    int m_blockDepth = 0;
    bool m_imageAxesSwapped = false;
    bool m_imageMirrorX = false;
    bool m_imageMirrorY = false;
    bool m_objectMirrorX = false;
    bool m_objectMirrorY = false;
    // A negative image shows dark what the file makes clear and the other way round, on a dark
    // ground; a block flashed clear turns its own polarities over too. What the drawing shows is
    // kept apart from what the file asks for.
    bool m_negative = false;
    bool m_invertPolarity = false;
    bool m_shownClear = false;
    bool m_toRecords = false;
    bool m_failed = false;
    bool m_trailingZeros = false;
};

void GerberImport::CheckBudget() {
    m_work.Spend();
    if (++m_made > m_file.BytesRead() / kBytesPerPrimitive + kPrimitiveAllowance) {
        throw Stop{};
    }
    // Every copy of the open repeat block paints the primitive again.
    m_painted += m_copies;
    if (m_painted > kMaxPaintedPrimitives) {
        throw TooLarge{};
    }
}

void GerberImport::SkipToStar() {
    char c = 0;
    while (Next(c) && c != '*') {
    }
}

std::string GerberImport::StatementText() {
    std::string text;
    char c = 0;
    for (;;) {
        if (!Next(c)) {
            throw Stop{};
        }
        if (c == '*') {
            return text;
        }
        if (c == '\r' || c == '\n') {
            continue;
        }
        if (c == '%') {
            m_in->Unread(); // a statement without its '*' before the block's end
            return text;
        }
        text.push_back(c);
    }
}

void GerberImport::DropSince(const Mark& mark) {
    while (m_list.Tail() != mark.tail && m_list.Tail() != nullptr) {
        m_list.DropTail();
    }
    m_gathered = mark.gathered;
    m_inArea = mark.inArea;
    m_shownClear = mark.shownClear;
}

Aperture* GerberImport::FindAperture(int64_t number) {
    m_work.Spend();
    const auto found = m_apertures.find(number);
    return found == m_apertures.end() ? nullptr : &found->second;
}

const Block* GerberImport::FindBlock(int64_t number) {
    m_work.Spend();
    const auto found = m_blocks.find(number);
    return found == m_blocks.end() ? nullptr : &found->second;
}

const Macro* GerberImport::FindMacro(const std::string& name) {
    m_work.Spend();
    const auto found = m_macros.find(name);
    return found == m_macros.end() ? nullptr : &found->second;
}

void GerberImport::NoteExtent() {
    if (m_negative) {
        GetDrawListExtent(m_list.Head(), m_extentMinimum, m_extentMaximum);
    }
}

void GerberImport::WriteRecordsPart() {
    NoteExtent();
    std::vector<uint8_t> part = OverlayDrawingRecordsPartOf(m_list.Head());
    m_list.Clear();
    m_gathered = 0;
    if (!part.empty()) {
        m_recordParts.push_back(std::move(part));
    }
}

std::vector<uint8_t> GerberImport::RunToRecords() {
    m_toRecords = true;
    DrawList rest = Run();
    if (m_failed) {
        return {};
    }
    m_list = std::move(rest);
    WriteRecordsPart();
    if (m_negative && !m_recordParts.empty()) {
        DrawList ground = NegativeGround();
        m_recordParts.insert(m_recordParts.begin(), OverlayDrawingRecordsPartOf(ground.Head()));
    }
    uint64_t total = drawing_records::kTerminatorBytes;
    for (const std::vector<uint8_t>& part : m_recordParts) {
        total += part.size();
    }
    if (total == drawing_records::kTerminatorBytes) {
        return {};
    }
    std::vector<uint8_t> records(total);
    QCharArrayDataWriter writer(records.data(), static_cast<uint32_t>(total));
    for (std::vector<uint8_t>& part : m_recordParts) {
        writer.Write(part.data(), static_cast<uint32_t>(part.size()));
        std::vector<uint8_t>().swap(part); // each part goes as soon as it is copied
    }
    WriteOverlayDrawingRecordsEnd(writer);
    return records;
}

bool GerberImport::Statements() {
    char c = 0;
    while (Next(c)) {
        if (m_toRecords && m_blockDepth == 0 && m_gathered >= kPrimitivesPerRecordsPart) {
            WriteRecordsPart();
        }
        if (c == '*' || IsBlank(c)) {
            continue;
        }
        // A statement is a step, whether read from the file or replayed from a block.
        m_work.Spend();
        bool ended = false;
        Object([&] {
            switch (c) {
            case '%':
                ParameterBlock();
                break;
            case 'G':
                GCode();
                break;
            case 'X':
            case 'Y':
            case 'I':
            case 'J':
                m_in->Unread();
                CoordinateStatement();
                ended = m_ended;
                break;
            case 'D':
                FlashStatement(CodeNumber());
                break;
            case 'M':
                ended = MCode();
                break;
            default:
                SkipToStar();
                break;
            }
        });
        if (ended) {
            return true;
        }
    }
    return false;
}

// The ground of a negative image reaches a little past what is drawn on it, so that what is clear
// at its edge still shows.
DrawList GerberImport::NegativeGround() const {
    DrawList ground;
    if (m_extentMinimum.x > m_extentMaximum.x || m_extentMinimum.y > m_extentMaximum.y) {
        return ground;
    }
    const double width = static_cast<double>(m_extentMaximum.x) - m_extentMinimum.x;
    const double height = static_cast<double>(m_extentMaximum.y) - m_extentMinimum.y;
    const double margin = std::max(10.0, 0.05 * std::max(width, height));
    // A ground as large as the fields hold covers a drawing that reaches beyond them.
    auto fit = [](double value, double low, double high) { return std::round(std::clamp(value, low, high)); };
    auto* rectangle = ground.Append<DrawSolidRectangle_t>(draw_kind::kSolidRectangle);
    rectangle->m_x = static_cast<int32_t>(
        fit((static_cast<double>(m_extentMinimum.x) + m_extentMaximum.x) / 2.0, -32768.0, 32767.0));
    rectangle->m_y = static_cast<int32_t>(
        fit((static_cast<double>(m_extentMinimum.y) + m_extentMaximum.y) / 2.0, -32768.0, 32767.0));
    rectangle->m_flag = true;
    rectangle->m_paramCount = 2;
    rectangle->m_width = static_cast<uint16_t>(fit(width + 2.0 * margin, 1.0, 65535.0));
    rectangle->m_height = static_cast<uint16_t>(fit(height + 2.0 * margin, 1.0, 65535.0));
    return ground;
}

DrawList GerberImport::Run() {
    try {
        Statements();
        if (m_negative && !m_toRecords && !m_list.IsEmpty()) {
            NoteExtent();
            DrawList ground = NegativeGround();
            ground.AppendList(std::move(m_list));
            m_list = std::move(ground);
        }
    } catch (const Stop&) {
        m_failed = true;
        return {};
    } catch (const ImportWork::Stopped&) {
        m_failed = true; // cancelled, or a file that asks for more work than its bytes allow
        return {};
    } catch (const TooLarge&) {
        m_failed = true;
        ShowPrompt(kDrawingTooLargeText, kDrawingTooLargeCaption, PromptButtons::Ok, PromptIcon::Warning);
        return {};
    } catch (const std::bad_alloc&) {
        throw QOutOfMemoryException("Memory exhausted while converting the Gerber file.");
    }
    return std::move(m_list);
}

int64_t GerberImport::CodeNumber() {
    int64_t number = 0;
    uint32_t digits = 0;
    bool fits = true;
    char c = 0;
    while (Next(c)) {
        if (c < '0' || c > '9') {
            m_in->Unread();
            break;
        }
        ++digits;
        fits = AddDigit(number, c) && fits;
    }
    if (!fits) {
        return kCodeTooLarge;
    }
    return digits == 0 ? -1 : number;
}

void GerberImport::GCode() {
    // One or two digits: "G1X100Y100D01*" keeps its coordinates.
    int number = -1;
    char c = 0;
    for (int i = 0; i < 2 && Next(c); ++i) {
        if (c < '0' || c > '9') {
            m_in->Unread();
            break;
        }
        number = (number < 0 ? 0 : number * 10) + (c - '0');
    }
    if (number < 0) {
        SkipToStar();
        return;
    }
    switch (number) {
    case 1:
    case 2:
    case 3:
        m_interpolation = number;
        break;
    case 74:
        m_singleQuadrant = true;
        break;
    case 75:
        m_singleQuadrant = false;
        break;
    case 4:
        SkipToStar(); // a comment
        break;
    case 36:
    case 37:
        FilledArea(number == 36);
        break;
    case 54: // selects the aperture that follows; the coordinate mode stays
        break;
    case 70:
        SetUnits(kInches);
        break;
    case 71:
        SetUnits(kMillimetres);
        break;
    case 90:
        m_absolute = true;
        break;
    case 91:
        m_absolute = false;
        break;
    default:
        break;
    }
}

// Every MO, G70 and G71 holds from where it stands: the coordinates after it are in its unit, and
// the current position is carried over into it (an incremental move or an arc centre after the
// change starts from the same place on the board).
void GerberImport::SetUnits(double factor) {
    if (m_unitsSet && factor != m_unitFactor) {
        const double ratio = m_unitFactor / factor;
        m_x = static_cast<int64_t>(std::llround(static_cast<double>(m_x) * ratio));
        m_y = static_cast<int64_t>(std::llround(static_cast<double>(m_y) * ratio));
    }
    m_unitsSet = true;
    m_unitFactor = factor;
    m_unitScale = factor;
}

// A region's edges are drawn as its contours are read, between the markers of a filled area.
void GerberImport::FilledArea(bool begin) {
    if (begin == m_inArea) {
        return;
    }
    m_inArea = begin;
    auto* marker = Append<DrawPoint_t>(draw_kind::kPoint);
    marker->m_x = begin ? kFilledAreaBeginX : kFilledAreaEndX;
    marker->m_y = 0;
}

// A point record switches the polarity of what follows (see DrawPrimitives.h); one is made only
// where the polarity changes.
void GerberImport::SetPolarity(bool clear) {
    m_clear = clear;
    EmitPolarity();
}

void GerberImport::EmitPolarity() {
    const bool shown = m_clear != m_invertPolarity;
    if (shown == m_shownClear) {
        return;
    }
    m_shownClear = shown;
    auto* marker = Append<DrawPoint_t>(draw_kind::kPoint);
    marker->m_x = shown ? kClearPolarityMarkerX : 0;
    marker->m_y = 0;
}

// A D code statement of its own. "D03*" without coordinates flashes at the current position, the
// coordinates being modal; the others only select.
void GerberImport::FlashStatement(int64_t number) {
    DCode(number);
    if (number != 3) {
        return;
    }
    if (!m_unitsSet) {
        SetUnits(kInches);
    }
    TrackPoint(draw_kind::kMoveTo, Output(m_x, m_y));
    Object([&] { Flash(RawOutput(m_x, m_y)); });
}

void GerberImport::DCode(int64_t number) {
    if (number >= 10) {
        m_aperture = number;
    } else if (number >= 1 && number <= 3) {
        m_drawCode = static_cast<int>(number);
    }
}

bool GerberImport::MCode() {
    const int64_t number = CodeNumber();
    if (number == -1 || number == 0 || number == 2) {
        return true;
    }
    SkipToStar();
    return false;
}

void GerberImport::ParameterBlock() {
    char c = 0;
    for (;;) {
        do {
            if (!Next(c)) {
                return;
            }
        } while (IsBlank(c) || c == '*');
        if (c == '%') {
            return;
        }
        char second = 0;
        if (!Next(second)) {
            return;
        }
        const std::string code{c, second};
        if (code == "AM") {
            MacroDefinition([this](char& out) { return m_in->ReadChar(out); });
            return;
        }
        Parameter(code, StatementText());
    }
}

void GerberImport::Parameter(const std::string& code, const std::string& text) {
    // TF, TA, TO and TD are attributes (file, aperture, object, delete): they carry no geometry.
    static const char* const kIgnored[] = {"IJ", "IN", "IO", "PF", "LN", "KO",
                                           "RO", "IC", "TF", "TA", "TO", "TD"};
    if (code == "FS") {
        FormatStatement(WithoutBlanks(text));
    } else if (code == "MO") {
        const std::string units = WithoutBlanks(text);
        SetUnits(!units.empty() && units[0] == 'I' ? kInches : kMillimetres);
    } else if (code == "SF") {
        ScaleStatement(WithoutBlanks(text));
    } else if (code == "AD") {
        ApertureDefinition(WithoutBlanks(text));
    } else if (code == "SR") {
        StepAndRepeat(WithoutBlanks(text));
    } else if (code == "IF") {
        Include(text);
    } else if (code == "LM" || code == "LR" || code == "LS") {
        ObjectStatement(code, WithoutBlanks(text));
    } else if (code == "OF" || code == "IR" || code == "MI" || code == "IP" || code == "AS") {
        ImageStatement(code, WithoutBlanks(text));
    } else if (code == "AB") {
        BlockStatement(WithoutBlanks(text));
    } else if (code == "LP") {
        const std::string polarity = WithoutBlanks(text);
        SetPolarity(!polarity.empty() && polarity[0] == 'C');
    } else {
        for (const char* ignored : kIgnored) {
            if (code == ignored) {
                return;
            }
        }
        // A statement the import cannot draw is named once; the rest of the file is still drawn.
        if (!m_unknownShown) {
            m_unknownShown = true;
            ShowPrompt("%" + code + "\n", "Invalid Command in Coverting Gerber Format File 1",
                       PromptButtons::Ok, PromptIcon::Warning);
        }
    }
}

// A format statement replaces the one before it whole: zeros, notation and digits. The current
// position is carried over into its decimals, as over a unit change: an incremental move, or an axis
// a statement leaves out, after it starts from the same place on the board.
void GerberImport::FormatStatement(const std::string& text) {
    const int xDecimals = m_xDecimals;
    const int yDecimals = m_yDecimals;
    m_trailingZeros = false; // without "T" the file omits leading zeros
    m_absolute = true;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == 'T') {
            m_trailingZeros = true;
        } else if (c == 'I') {
            m_absolute = false;
        } else if ((c == 'X' || c == 'Y') && i + 2 < text.size() &&
                   std::isdigit(static_cast<unsigned char>(text[i + 1])) != 0 &&
                   std::isdigit(static_cast<unsigned char>(text[i + 2])) != 0) {
            const int integer = text[i + 1] - '0';
            const int decimals = text[i + 2] - '0';
            (c == 'X' ? m_xDigits : m_yDigits) = integer + decimals;
            (c == 'X' ? m_xDecimals : m_yDecimals) = decimals;
            i += 2;
        }
    }
    m_x = CarriedCoordinate(m_x, xDecimals, m_xDecimals);
    m_y = CarriedCoordinate(m_y, yDecimals, m_yDecimals);
}

void GerberImport::ScaleStatement(const std::string& text) {
    size_t i = 0;
    while (i < text.size()) {
        const char axis = text[i++];
        size_t end = i;
        while (end < text.size() && text[end] != 'A' && text[end] != 'B') {
            ++end;
        }
        size_t used = 0;
        const double value = StrToDoubleC(std::string_view(text).substr(i, end - i), &used);
        if (axis == 'A') {
            m_scaleFactorX *= value;
        } else if (axis == 'B') {
            m_scaleFactorY *= value;
        }
        i = end;
    }
}

void GerberImport::ApertureDefinition(const std::string& text) {
    if (text.empty() || text[0] != 'D') {
        return;
    }
    size_t i = 1;
    int64_t number = 0;
    uint32_t digits = 0;
    bool fits = true;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        ++digits;
        fits = AddDigit(number, text[i]) && fits;
    }
    // A number no code can select defines nothing; a number defined again keeps its first shape
    // (a block replayed defines its apertures again each time).
    if (digits == 0 || !fits || m_apertures.contains(number)) {
        return;
    }
    const size_t comma = text.find(',', i);
    Aperture aperture;
    aperture.number = number;
    if (m_unitsSet) {
        aperture.unitFactor = m_unitFactor;
    }
    aperture.templateName = text.substr(i, comma == std::string::npos ? std::string::npos : comma - i);
    if (comma != std::string::npos) {
        aperture.modifiers = text.substr(comma + 1);
    }
    m_apertures.emplace(number, std::move(aperture));
}

// A repeat whose counts or steps the marker cannot hold is left out: the marker still closes the
// block before it, and what follows is drawn once.
void GerberImport::StepAndRepeat(const std::string& text) {
    auto* repeat = Append<DrawRepeat_t>(draw_kind::kRepeat);
    repeat->m_xRepeat = 1;
    repeat->m_yRepeat = 1;
    m_copies = 1;
    if (!Object([&] { ReadRepeat(text, *repeat); })) {
        repeat->m_xRepeat = 1;
        repeat->m_yRepeat = 1;
        repeat->m_xStep = 0;
        repeat->m_yStep = 0;
    }
    m_copies = std::max<uint64_t>(1, static_cast<uint64_t>(repeat->m_xRepeat) * repeat->m_yRepeat);
}

void GerberImport::ReadRepeat(const std::string& text, DrawRepeat_t& repeat) {
    size_t i = 0;
    while (i < text.size()) {
        const char letter = text[i++];
        size_t end = i;
        while (end < text.size() && !(text[end] >= 'A' && text[end] <= 'Z')) {
            ++end;
        }
        const std::string_view value = std::string_view(text).substr(i, end - i);
        size_t used = 0;
        const double number = StrToDoubleC(value, &used);
        switch (letter) {
        case 'X':
            repeat.m_xRepeat = Field<uint16_t>(number);
            break;
        case 'Y':
            repeat.m_yRepeat = Field<uint16_t>(number);
            break;
        case 'I':
            repeat.m_xStep = Field<int16_t>(number * m_unitFactor);
            break;
        case 'J':
            repeat.m_yStep = Field<int16_t>(number * m_unitFactor);
            break;
        default:
            break;
        }
        i = end;
    }
}

template <typename NextChar> void GerberImport::MacroDefinition(NextChar next) {
    Macro macro;
    char c = 0;
    for (;;) {
        if (!next(c)) {
            throw Stop{};
        }
        if (c == '*') {
            break;
        }
        if (IsBlank(c)) {
            continue;
        }
        macro.name.push_back(c);
    }
    for (;;) {
        if (!next(c)) {
            throw Stop{};
        }
        if (c == '%') {
            break;
        }
        if (IsBlank(c)) {
            continue; // zero bytes come as blanks
        }
        macro.body.push_back(c);
    }
    // The first macro of a name is the one flashed.
    std::string name = macro.name;
    m_macros.try_emplace(std::move(name), std::move(macro));
}

void GerberImport::Include(const std::string& name) {
    std::filesystem::path path(name);
    if (path.is_relative() && !m_file.Folder().empty()) {
        path = std::filesystem::path(m_file.Folder()) / path;
    }
    std::unique_ptr<ImportFileSource> included = ImportFileSource::Open(path.string());
    if (!included) {
        ShowPrompt("Can't open the file: " + name, "Error in Opening File", PromptButtons::Ok,
                   PromptIcon::Warning);
        throw Stop{};
    }
    // Read on the file's behalf: its Cancel ends the include too, and what the include holds is
    // work the file asks for (a block may include a file each time it is flashed).
    included->SetCancel(m_file.CancelFlag());
    // Only aperture macros and comments; an include may not include again.
    ImportReader reader(*included);
    auto next = [this, &reader](char& out) {
        m_work.Spend();
        return reader.ReadCharToLastPercent(out);
    };
    char c = 0;
    while (next(c)) {
        if (IsBlank(c) || c == '*') {
            continue;
        }
        char second = 0;
        if (c == '%') {
            do {
                if (!next(second)) {
                    throw Stop{};
                }
            } while (IsBlank(second));
            char third = 0;
            if (second != 'A' || !next(third) || third != 'M') {
                throw Stop{};
            }
            MacroDefinition(next);
        } else if (c == 'G' && next(second) && second == '0' && next(second) && second == '4') {
            while (next(c) && c != '*') {
            }
        } else {
            throw Stop{};
        }
    }
}

Point GerberImport::RawOutput(int64_t x, int64_t y) {
    return {static_cast<double>(x) * m_unitScale * m_scaleFactorX / Pow10(m_xDecimals),
            static_cast<double>(y) * m_unitScale * m_scaleFactorY / Pow10(m_yDecimals)};
}

void GerberImport::AppendPoint(int32_t kind, Point at) {
    const int32_t x = Coordinate(at.x);
    const int32_t y = Coordinate(at.y);
    auto* point = Append<DrawPoint_t>(kind);
    point->m_x = x;
    point->m_y = y;
}

void GerberImport::TrackPoint(int32_t kind, Point at) {
    const int32_t made = m_penLost ? draw_kind::kMoveTo : kind;
    m_penLost = !Object([&] { AppendPoint(made, at); });
}

void GerberImport::CoordinateStatement() {
    int64_t values[4] = {0, 0, 0, 0}; // X, Y, I, J
    bool given[4] = {false, false, false, false};
    bool fits = true;
    char c = 0;
    while (Next(c) && c != '*') {
        int slot = -1;
        switch (c) {
        case 'X':
            slot = 0;
            break;
        case 'Y':
            slot = 1;
            break;
        case 'I':
            slot = 2;
            break;
        case 'J':
            slot = 3;
            break;
        case 'D':
            DCode(CodeNumber());
            continue;
        case 'M': { // "D02M02*": the end code inside the statement
            const int64_t code = CodeNumber();
            m_ended = m_ended || code == -1 || code == 0 || code == 2;
            continue;
        }
        case '%':
            m_in->Unread();
            goto done; // a coordinate statement without its '*'
        default:
            continue;
        }
        bool negative = false;
        if (Next(c) && (c == '-' || c == '+')) {
            negative = c == '-';
        } else {
            m_in->Unread();
        }
        int64_t number = 0;
        uint32_t digits = 0;
        while (Next(c)) {
            if (c < '0' || c > '9') {
                m_in->Unread();
                break;
            }
            ++digits;
            fits = AddDigit(number, c) && fits;
        }
        const int axisDigits = slot == 0 || slot == 2 ? m_xDigits : m_yDigits;
        if (m_trailingZeros) {
            for (int pad = static_cast<int>(digits); pad < axisDigits && fits; ++pad) {
                fits = number <= kMaxCoordinate / 10;
                number *= fits ? 10 : 1;
            }
        }
        fits = fits && number <= kMaxCoordinate;
        values[slot] = negative ? -number : number;
        given[slot] = true;
    }
done:
    if (!m_unitsSet) {
        SetUnits(kInches); // no unit statement by the first coordinate: inches, as for apertures
    }
    const bool arcOffsets = given[2] || given[3];
    const bool absolute = m_absolute;
    const int64_t x = given[0] ? (absolute ? values[0] : m_x + values[0]) : m_x;
    const int64_t y = given[1] ? (absolute ? values[1] : m_y + values[1]) : m_y;
    if (!fits || x < -kMaxCoordinate || x > kMaxCoordinate || y < -kMaxCoordinate || y > kMaxCoordinate) {
        // Where the statement goes is past every drawing: what it makes is left out, and the track
        // goes on from its next point.
        m_penLost = m_penLost || m_drawCode == 1 || m_drawCode == 2 || m_drawCode == 3 || arcOffsets;
        return;
    }
    const int64_t fromX = m_x;
    const int64_t fromY = m_y;
    // The file's position moves whether or not what the statement makes fits the drawing.
    m_x = x;
    m_y = y;
    const Point at = Output(x, y);
    if (m_drawCode == 3) {
        TrackPoint(draw_kind::kMoveTo, at);
        Object([&] { Flash(RawOutput(x, y)); });
    } else if (m_drawCode == 1 && (m_interpolation == 1 || !arcOffsets)) {
        // A linear move ignores centre offsets.
        if (std::optional<Stroke> stroke = m_penLost ? std::nullopt : ClearStroke()) {
            m_penLost = !Object([&] { ClearTrack(RawOutput(fromX, fromY), RawOutput(x, y), *stroke); });
        } else {
            TrackPoint(draw_kind::kLineTo, at);
        }
    } else if (m_drawCode == 1) {
        if (!m_penLost) {
            Object([&] { Arc(fromX, fromY, x, y, values[2], values[3]); });
        }
        TrackPoint(draw_kind::kMoveTo, at);
    } else if (m_drawCode == 2 || arcOffsets) {
        TrackPoint(draw_kind::kMoveTo, at);
    }
}

// An arc from the current position to (x, y) in the current arc mode. In single-quadrant mode the
// offsets are unsigned: of the four centres they may name, the one is taken about which the arc
// turns the mode's way by at most a quarter turn, the end nearest to the start's circle first; when
// none does, the offsets are taken with their signs.
void GerberImport::Arc(int64_t fromX, int64_t fromY, int64_t x, int64_t y, int64_t i, int64_t j) {
    const bool clockwise = m_interpolation == 2;
    int64_t cx = fromX + i;
    int64_t cy = fromY + j;
    if (m_singleQuadrant) {
        const int64_t ai = i < 0 ? -i : i;
        const int64_t aj = j < 0 ? -j : j;
        double best = std::numeric_limits<double>::infinity();
        for (const int64_t sx : {int64_t{1}, int64_t{-1}}) {
            for (const int64_t sy : {int64_t{1}, int64_t{-1}}) {
                const double px = static_cast<double>(fromX + sx * ai);
                const double py = static_cast<double>(fromY + sy * aj);
                const double from =
                    std::atan2(static_cast<double>(fromY) - py, static_cast<double>(fromX) - px);
                const double to = std::atan2(static_cast<double>(y) - py, static_cast<double>(x) - px);
                double sweep = std::remainder(clockwise ? from - to : to - from, 2.0 * std::numbers::pi);
                if (sweep < 0.0) {
                    sweep += 2.0 * std::numbers::pi;
                }
                // A little over a quarter turn allows for the rounding of the end points.
                if (sweep > std::numbers::pi / 2.0 + 1e-3) {
                    continue;
                }
                const double mismatch =
                    std::fabs(std::hypot(static_cast<double>(fromX) - px, static_cast<double>(fromY) - py) -
                              std::hypot(static_cast<double>(x) - px, static_cast<double>(y) - py));
                if (mismatch < best) {
                    best = mismatch;
                    cx = fromX + sx * ai;
                    cy = fromY + sy * aj;
                }
            }
        }
        if (!std::isfinite(best)) {
            // No centre makes a quarter arc: a file that gives signed offsets without G75.
            cx = fromX + i;
            cy = fromY + j;
        }
    }
    // Gerber arcs are circular: the radius is the start's distance from the centre (the end may lie a
    // rounding off the circle). Fitting an ellipse through both ends instead gives a circle of half
    // the chord when the chord is axis-parallel but the centre is not on it.
    const double radius = std::hypot(static_cast<double>(fromX - cx), static_cast<double>(fromY - cy));
    if (!(radius >= 1.0) || !std::isfinite(radius)) {
        return; // a centre on the start: no circle
    }
    const auto whole = static_cast<int64_t>(radius);
    const Point low = RawOutput(cx - whole, cy + whole);
    const Point high = RawOutput(cx + whole, cy - whole);
    const Point from = RawOutput(fromX, fromY);
    const Point to = RawOutput(x, y);
    const DrawBase_t* before = m_list.Tail();
    if (const std::optional<Stroke> stroke = ClearStroke(); stroke && stroke->corners.empty()) {
        ClearArc(low, high, from, to, clockwise, stroke->diameter);
    } else {
        AppendArc(low, high, clockwise ? from : to, clockwise ? to : from);
    }
    if (!m_image.IsIdentity()) {
        PlaceMade(before, m_image);
    }
}

void GerberImport::AppendArc(Point low, Point high, Point start, Point end) {
    const int32_t boxX = Coordinate(low.x);
    const int32_t boxY = Coordinate(low.y);
    const int32_t boxX2 = Coordinate(high.x);
    const int32_t boxY2 = Coordinate(high.y);
    const int32_t startX = Coordinate(start.x);
    const int32_t startY = Coordinate(start.y);
    const int32_t endX = Coordinate(end.x);
    const int32_t endY = Coordinate(end.y);
    auto* arc = Append<DrawArc_t>(draw_kind::kArc);
    arc->m_x = boxX;
    arc->m_y = boxY;
    arc->m_x2 = boxX2;
    arc->m_y2 = boxY2;
    arc->m_startX = startX;
    arc->m_startY = startY;
    arc->m_endX = endX;
    arc->m_endY = endY;
}

// A dark track is drawn as a line; a clear one must clear all its aperture covers, or the dark under
// it (a negative image's ground, a pad it crosses) would show where the file has nothing: so a
// track shown clear is made as the area its aperture sweeps, filled, with round ends for a round
// aperture, as its pads are made whole. None for a dark track, inside a region (whose edges a track
// is), and for apertures a track cannot be drawn with.
std::optional<GerberImport::Stroke> GerberImport::ClearStroke() {
    if (!m_shownClear || m_inArea) {
        return std::nullopt;
    }
    Aperture* aperture = FindAperture(m_aperture);
    if (aperture == nullptr || !IsStandardTemplate(aperture->templateName)) {
        return std::nullopt;
    }
    const std::vector<double>& m = TemplateModifiers(*aperture);
    const double uf = aperture->unitFactor.value_or(m_unitFactor);
    const char shape = aperture->templateName[0];
    Stroke stroke;
    if (shape == 'C' || shape == 'P') {
        stroke.diameter = m.empty() ? 0.0 : m[0] * uf * m_objectScale;
        if (!(stroke.diameter > 0.0) || !std::isfinite(stroke.diameter)) {
            return std::nullopt;
        }
        return stroke;
    }
    if (m.size() < 2 || !(m[0] > 0.0) || !(m[1] > 0.0)) {
        return std::nullopt;
    }
    // The rectangle as the object statements lay it about each point of the track.
    const DrawingSimilarity object = ObjectMap();
    const double hw = m[0] * uf / 2.0;
    const double hh = m[1] * uf / 2.0;
    for (const auto& [x, y] :
         {std::pair{hw, hh}, std::pair{-hw, hh}, std::pair{-hw, -hh}, std::pair{hw, -hh}}) {
        const DrawingSimilarity::Point corner = object.Apply({x, y});
        stroke.corners.push_back({corner.x, corner.y});
    }
    return stroke;
}

void GerberImport::Disc(Point at, double diameter) {
    const int32_t x = Coordinate(at.x);
    const int32_t y = Coordinate(at.y);
    const uint16_t size = PadSize(diameter);
    auto* disc = Append<DrawSolidCircle_t>(draw_kind::kSolidCircle);
    disc->m_x = x;
    disc->m_y = y;
    disc->m_paramCount = 1;
    disc->m_diameter = size;
}

void GerberImport::Area(const std::vector<Point>& outline) {
    FilledArea(true);
    for (size_t i = 0; i < outline.size(); ++i) {
        AppendPoint(i == 0 ? draw_kind::kMoveTo : draw_kind::kLineTo, outline[i]);
    }
    FilledArea(false);
}

// The smallest convex outline round the points (a rectangle swept along a line is the outline of its
// two ends), counter-clockwise.
std::vector<Point> ConvexOutline(std::vector<Point> points) {
    std::sort(points.begin(), points.end(),
              [](const Point& a, const Point& b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
    auto turn = [](const Point& o, const Point& a, const Point& b) {
        return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
    };
    std::vector<Point> outline(2 * points.size());
    size_t k = 0;
    for (size_t i = 0; i < points.size(); ++i) {
        while (k >= 2 && turn(outline[k - 2], outline[k - 1], points[i]) <= 0.0) {
            --k;
        }
        outline[k++] = points[i];
    }
    for (size_t i = points.size() - 1, lower = k + 1; i-- > 0;) {
        while (k >= lower && turn(outline[k - 2], outline[k - 1], points[i]) <= 0.0) {
            --k;
        }
        outline[k++] = points[i];
    }
    outline.resize(k > 1 ? k - 1 : k);
    return outline;
}

// A straight clear track from `from` to `to` (drawing units, before the image), the current point
// left at its end for the track's next line.
void GerberImport::ClearTrack(Point from, Point to, const Stroke& stroke) {
    const DrawBase_t* before = m_list.Tail();
    if (!stroke.corners.empty()) {
        std::vector<Point> ends;
        for (const Point& corner : stroke.corners) {
            ends.push_back({from.x + corner.x, from.y + corner.y});
            ends.push_back({to.x + corner.x, to.y + corner.y});
        }
        Area(ConvexOutline(std::move(ends)));
    } else {
        const double length = std::hypot(to.x - from.x, to.y - from.y);
        if (length > 0.0) {
            const double nx = -(to.y - from.y) / length * stroke.diameter / 2.0;
            const double ny = (to.x - from.x) / length * stroke.diameter / 2.0;
            Area({{from.x + nx, from.y + ny},
                  {to.x + nx, to.y + ny},
                  {to.x - nx, to.y - ny},
                  {from.x - nx, from.y - ny}});
        }
        Disc(from, stroke.diameter);
        Disc(to, stroke.diameter);
    }
    AppendPoint(draw_kind::kMoveTo, to);
    if (!m_image.IsIdentity()) {
        PlaceMade(before, m_image);
    }
}

// A clear arc of a round aperture: the ring between the circles a half width outside and inside the
// arc's (a pie when the inner has no size), from its start to its end, and round ends.
void GerberImport::ClearArc(Point low, Point high, Point from, Point to, bool clockwise, double diameter) {
    const Point centre{(low.x + high.x) / 2.0, (low.y + high.y) / 2.0};
    const double rx = std::fabs(high.x - low.x) / 2.0;
    const double ry = std::fabs(high.y - low.y) / 2.0;
    const double half = diameter / 2.0;
    if (!(rx > 0.0) || !(ry > 0.0)) {
        AppendArc(low, high, clockwise ? from : to, clockwise ? to : from);
        return;
    }
    // A point of the arc moved along its ray from the centre onto the circle of the radii.
    auto onto = [&](Point p, double ox, double oy) {
        return Point{centre.x + (p.x - centre.x) * ox / rx, centre.y + (p.y - centre.y) * oy / ry};
    };
    const Point start = clockwise ? from : to;
    const Point end = clockwise ? to : from;
    FilledArea(true);
    const double outerX = rx + half;
    const double outerY = ry + half;
    AppendPoint(draw_kind::kMoveTo, onto(start, outerX, outerY));
    AppendArc({centre.x - outerX, centre.y + outerY}, {centre.x + outerX, centre.y - outerY},
              onto(start, outerX, outerY), onto(end, outerX, outerY));
    const double innerX = rx - half;
    const double innerY = ry - half;
    if (innerX > 0.0 && innerY > 0.0) {
        // The painter follows an edge from the end it stands at: the inner arc runs back.
        AppendPoint(draw_kind::kLineTo, onto(end, innerX, innerY));
        AppendArc({centre.x - innerX, centre.y + innerY}, {centre.x + innerX, centre.y - innerY},
                  onto(start, innerX, innerY), onto(end, innerX, innerY));
    } else {
        AppendPoint(draw_kind::kLineTo, centre);
    }
    FilledArea(false);
    Disc(from, diameter);
    Disc(to, diameter);
}

void GerberImport::Flash(Point raw) {
    if (m_aperture < 0) {
        return; // no aperture selected
    }
    if (const Block* block = FindBlock(m_aperture)) {
        FlashBlock(*block, raw);
        return;
    }
    Aperture* aperture = FindAperture(m_aperture);
    if (aperture == nullptr) {
        return;
    }
    // The shape is made about the flash point, or about the origin and then laid by the object and
    // image statements in force.
    const DrawingSimilarity object = ObjectMap();
    const bool laid = !object.IsIdentity() || !m_image.IsIdentity();
    const DrawingSimilarity map = object.Then(DrawingSimilarity::Shift(raw.x, raw.y)).Then(m_image);
    const Point at = laid ? Point{} : raw;
    const DrawBase_t* before = m_list.Tail();
    // The standard templates' names are reserved; any other name, one letter or many, is a macro's.
    if (IsStandardTemplate(aperture->templateName)) {
        FlashTemplate(*aperture, at, map);
    } else {
        FlashMacro(*aperture, at);
    }
    if (laid) {
        PlaceMade(before, map);
    }
}

void GerberImport::PlaceMade(const DrawBase_t* before, const DrawingSimilarity& map) {
    for (DrawBase_t* made = before == nullptr ? m_list.Head() : before->m_next; made != nullptr;
         made = made->m_next) {
        if (!map.Place(*made)) {
            throw DropObject{};
        }
    }
}

DrawingSimilarity GerberImport::ObjectMap() const {
    return DrawingSimilarity::Mirror(m_objectMirrorX, m_objectMirrorY)
        .Then(DrawingSimilarity::Turn(m_objectTurn))
        .Then(DrawingSimilarity::Scale(m_objectScale));
}

// The image statements lay the image in the order the format's readers apply them, whatever order
// the file gives them in: the axes as AS selects them, then mirrored (MI), shifted (OF) and last
// turned about the origin (IR), so an offset turns with the image. Gerber viewers (gerbv among them)
// draw a file holding all of them so; each alone gives the same either way. IP takes no part in the
// order: a negative image is the whole image's ground, laid under what these statements placed.
void GerberImport::ImageChanged() {
    // AS AYBX lays the file's X along the image's Y and its Y along X, as those viewers draw it:
    // (x, y) to (-y, -x).
    const DrawingSimilarity axes =
        m_imageAxesSwapped ? DrawingSimilarity::Turn(90.0).Then(DrawingSimilarity::Mirror(false, true))
                           : DrawingSimilarity{};
    m_image = axes.Then(DrawingSimilarity::Mirror(m_imageMirrorX, m_imageMirrorY))
                  .Then(DrawingSimilarity::Shift(m_imageOffsetX, m_imageOffsetY))
                  .Then(DrawingSimilarity::Turn(m_imageTurn));
}

// The statements of a block aperture, replayed about the flash point: their coordinates are the
// block's own, laid by the object statements of the flash and the image; a block flashed clear
// shows what it holds the other way round.
void GerberImport::FlashBlock(const Block& block, Point raw) {
    if (m_blockDepth >= kMaxBlockDepth) {
        return;
    }
    // Held for the replay: the block may define its number again while it is replayed.
    const std::shared_ptr<const std::string> body = block.body;
    // Its statements are replayed whether they draw or not: each flash costs the whole block.
    m_work.Spend(1 + body->size());
    struct Saved {
        ImportReader* in;
        int64_t x, y;
        int interpolation, drawCode;
        bool singleQuadrant, clear, invert, absolute;
        int64_t aperture;
        DrawingSimilarity image;
        bool objectMirrorX, objectMirrorY;
        double objectTurn, objectScale;
    };
    const Saved saved{m_in,
                      m_x,
                      m_y,
                      m_interpolation,
                      m_drawCode,
                      m_singleQuadrant,
                      m_clear,
                      m_invertPolarity,
                      m_absolute,
                      m_aperture,
                      m_image,
                      m_objectMirrorX,
                      m_objectMirrorY,
                      m_objectTurn,
                      m_objectScale};
    ImportMemorySource source(*body);
    source.SetCancel(m_file.CancelFlag());
    ImportReader reader(source);
    m_image = ObjectMap().Then(DrawingSimilarity::Shift(raw.x, raw.y)).Then(m_image);
    m_invertPolarity = m_clear != m_invertPolarity;
    m_in = &reader;
    m_x = m_y = 0;
    m_clear = false;
    m_objectMirrorX = m_objectMirrorY = false;
    m_objectTurn = 0.0;
    m_objectScale = 1.0;
    ++m_blockDepth;
    const bool ended = m_ended;
    Statements();
    FilledArea(false);
    m_ended = ended;
    --m_blockDepth;
    m_in = saved.in;
    m_x = saved.x;
    m_y = saved.y;
    m_interpolation = saved.interpolation;
    m_drawCode = saved.drawCode;
    m_singleQuadrant = saved.singleQuadrant;
    m_absolute = saved.absolute;
    m_aperture = saved.aperture;
    m_image = saved.image;
    m_objectMirrorX = saved.objectMirrorX;
    m_objectMirrorY = saved.objectMirrorY;
    m_objectTurn = saved.objectTurn;
    m_objectScale = saved.objectScale;
    m_invertPolarity = saved.invert;
    SetPolarity(saved.clear);
}

// "ABDnn" opens a block aperture, a bare "AB" closes it; the statements between, blocks inside it
// included, are kept whole and drawn where it is flashed.
void GerberImport::BlockStatement(const std::string& text) {
    if (text.empty()) {
        return; // a close with no open block
    }
    if (text[0] != 'D') {
        return;
    }
    int64_t number = 0;
    bool fits = true;
    for (size_t i = 1; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') {
            return;
        }
        fits = AddDigit(number, text[i]) && fits;
    }
    // The rest of the block that opens it.
    char c = 0;
    while (Next(c) && c != '%') {
    }
    std::string body;
    int depth = 1;
    while (Next(c)) {
        body.push_back(c);
        if (c != '%') {
            continue;
        }
        const size_t opened = body.size() - 1;
        char first = 0;
        while (Next(first) && IsBlank(first)) {
            body.push_back(first);
        }
        if (first == '%') {
            m_in->Unread();
            continue;
        }
        char second = 0;
        if (!Next(second)) {
            break;
        }
        if (second == '%') {
            body.push_back(first);
            m_in->Unread();
            continue;
        }
        body.push_back(first);
        body.push_back(second);
        if (first != 'A' || second != 'B') {
            continue;
        }
        std::string statement;
        while (Next(c) && c != '*' && c != '%') {
            statement.push_back(c);
        }
        if (c == '%') {
            m_in->Unread();
        }
        if (!WithoutBlanks(statement).empty()) {
            if (++depth > kMaxBlockDepth) {
                throw Stop{};
            }
            body += statement + '*';
            continue;
        }
        if (--depth == 0) {
            body.resize(opened);
            // The '%' that closes it is left to end the parameter block being read.
            if (c != '%') {
                while (Next(c) && c != '%') {
                }
                if (c == '%') {
                    m_in->Unread();
                }
            }
            break;
        }
        body += "*";
    }
    if (!fits) {
        return; // read to its end, but no code can flash it
    }
    // A later definition of the number is the one flashed.
    const auto earlier = m_blocks.find(number);
    const uint64_t replaced = earlier != m_blocks.end() ? earlier->second.body->size() : 0;
    if (m_blockBytes - replaced + body.size() > 2 * m_file.BytesRead() + kBlockBytesAllowance) {
        throw Stop{};
    }
    m_blockBytes = m_blockBytes - replaced + body.size();
    m_blocks[number].body = std::make_shared<const std::string>(std::move(body));
}

// LM (mirroring), LR (rotation, degrees counter-clockwise) and LS (scaling) of the apertures flashed
// after them, about the flash point: mirrored first, then turned, then scaled.
void GerberImport::ObjectStatement(const std::string& code, const std::string& text) {
    size_t used = 0;
    if (code == "LM") {
        m_objectMirrorX = text.find('X') != std::string::npos;
        m_objectMirrorY = text.find('Y') != std::string::npos;
    } else if (code == "LR") {
        const double degrees = StrToDoubleC(text, &used);
        m_objectTurn = used > 0 && std::isfinite(degrees) ? degrees : 0.0;
    } else {
        const double factor = StrToDoubleC(text, &used);
        m_objectScale = used > 0 && std::isfinite(factor) && factor > 0.0 ? factor : 1.0;
    }
}

// The image statements of older files: OF shifts the image (in the unit of the moment), IR turns it
// about the origin by a quarter-turn count of degrees, MI mirrors its axes, AS selects them, IP NEG
// makes it negative. ImageChanged lays them in one order.
void GerberImport::ImageStatement(const std::string& code, const std::string& text) {
    if (code == "IP") {
        // Only before anything is drawn can the image as a whole become negative.
        if (m_made == 0 && m_blockDepth == 0) {
            m_negative = text.rfind("NEG", 0) == 0;
            m_invertPolarity = m_negative;
            EmitPolarity();
        }
        return;
    }
    if (code == "AS") {
        m_imageAxesSwapped = text.rfind("AYBX", 0) == 0;
    } else if (code == "IR") {
        size_t used = 0;
        const double degrees = StrToDoubleC(text, &used);
        m_imageTurn = used > 0 && std::isfinite(degrees) ? std::round(degrees / 90.0) * 90.0 : 0.0;
    } else {
        // "A<value>B<value>": a value for each axis.
        for (const char axis : {'A', 'B'}) {
            const size_t at = text.find(axis);
            double value = 0.0;
            if (at != std::string::npos) {
                size_t used = 0;
                value = StrToDoubleC(std::string_view(text).substr(at + 1), &used);
                if (!std::isfinite(value)) {
                    value = 0.0;
                }
            }
            if (code == "MI") {
                (axis == 'A' ? m_imageMirrorX : m_imageMirrorY) = value != 0.0;
            } else {
                const double units = m_unitsSet ? m_unitFactor : kInches;
                (axis == 'A' ? m_imageOffsetX : m_imageOffsetY) = value * units;
            }
        }
    }
    if (m_blockDepth == 0) {
        ImageChanged();
    }
}

// A standard aperture's shape and hole take five modifiers at most (a polygon's diameter, vertices,
// rotation and two hole sides).
constexpr size_t kMaxTemplateModifiers = 5;

// A standard aperture's hole, in the modifiers after the shape's own, as Gerber viewers read it: a
// rectangle when both its sides are given, a round hole when one size is (or the second is 0);
// modifiers beyond the hole's are not used. `kind` is 0 for none, 1 round, 2 rectangle: the
// primitive's parameter count grows by it.
struct TemplateHole {
    uint32_t kind = 0;
    uint16_t x = 0;
    uint16_t y = 0;
};

TemplateHole HoleOf(const std::vector<double>& m, size_t first) {
    TemplateHole hole;
    const double x = first < m.size() ? m[first] : 0.0;
    const double y = first + 1 < m.size() ? m[first + 1] : 0.0;
    if (x > 0.0 && y > 0.0) {
        hole = {2, Field<uint16_t>(x), Field<uint16_t>(y)};
    } else if (x > 0.0) {
        hole = {1, Field<uint16_t>(x), 0};
    }
    return hole;
}

// The modifiers of a standard aperture that a flash uses (the shape's and its hole's, five at most),
// read once for the aperture: a long list is not read again at each flash.
const std::vector<double>& GerberImport::TemplateModifiers(Aperture& aperture) {
    if (!aperture.templateValues) {
        const std::string_view text = aperture.modifiers ? std::string_view(*aperture.modifiers) : "";
        m_work.Spend(text.size());
        std::vector<double> values = ParseApertureModifiers(text, 1.0);
        values.resize(std::min<size_t>(values.size(), kMaxTemplateModifiers));
        values.shrink_to_fit();
        aperture.templateValues = std::move(values);
    }
    return *aperture.templateValues;
}

void GerberImport::FlashTemplate(Aperture& aperture, Point at, const DrawingSimilarity& map) {
    const double uf = aperture.unitFactor.value_or(m_unitFactor);
    // In the unit of the flash when the aperture was defined before any.
    std::vector<double> m = TemplateModifiers(aperture);
    for (double& value : m) {
        value *= uf;
    }
    const size_t n = m.size();
    const int32_t x = Coordinate(at.x);
    const int32_t y = Coordinate(at.y);
    switch (aperture.templateName[0]) {
    case 'C': {
        if (n < 1) {
            return;
        }
        const auto diameter = PadSize(m[0]);
        const TemplateHole hole = HoleOf(m, 1);
        auto* circle = Append<DrawSolidCircle_t>(draw_kind::kSolidCircle);
        circle->m_x = x;
        circle->m_y = y;
        circle->m_paramCount = static_cast<uint16_t>(1 + hole.kind);
        circle->m_diameter = diameter;
        circle->m_holeX = hole.x;
        circle->m_holeY = hole.y;
        break;
    }
    case 'R':
    case 'O': {
        if (n < 2) {
            return;
        }
        const auto width = PadSize(m[0]);
        const auto height = PadSize(m[1]);
        const TemplateHole hole = HoleOf(m, 2);
        const auto count = static_cast<uint16_t>(2 + hole.kind);
        if (aperture.templateName[0] == 'O' && ObroundOutline(width, height, at, map)) {
            // An obround turned off the axes has no oval to hold it: it is laid as its outline.
        } else if (aperture.templateName[0] == 'R') {
            auto* rectangle = Append<DrawSolidRectangle_t>(draw_kind::kSolidRectangle);
            rectangle->m_x = x;
            rectangle->m_y = y;
            rectangle->m_flag = true;
            rectangle->m_paramCount = count;
            rectangle->m_width = width;
            rectangle->m_height = height;
            rectangle->m_holeX = hole.x;
            rectangle->m_holeY = hole.y;
        } else {
            auto* oval = Append<DrawSolidOval_t>(draw_kind::kSolidOval);
            oval->m_x = x;
            oval->m_y = y;
            oval->m_paramCount = count;
            oval->m_width = width;
            oval->m_height = height;
            oval->m_holeX = hole.x;
            oval->m_holeY = hole.y;
        }
        break;
    }
    case 'P': {
        if (n < 2) {
            return;
        }
        const auto size = PadSize(m[0]);
        const auto vertices = Field<uint16_t>(m[1] / uf);
        const uint16_t rotation = n >= 3 ? Rotation(m[2] / uf) : 0;
        const TemplateHole hole = HoleOf(m, 3);
        auto* polygon = Append<DrawSolidPolygon_t>(draw_kind::kSolidPolygon);
        polygon->m_x = x;
        polygon->m_y = y;
        polygon->m_flag = true;
        polygon->m_filled = true;
        // A hole follows the rotation, given or not.
        polygon->m_paramCount = static_cast<uint16_t>(hole.kind > 0 ? 3 + hole.kind : std::min<size_t>(n, 3));
        polygon->m_size = size;
        polygon->m_vertexCount = vertices;
        polygon->m_rotation = rotation;
        polygon->m_holeX = hole.x;
        polygon->m_holeY = hole.y;
        break;
    }
    default:
        break;
    }
}

bool GerberImport::ObroundOutline(double width, double height, Point at, const DrawingSimilarity& map) {
    const double quarters = map.Direction(0.0) / 90.0;
    if (std::fabs(quarters - std::round(quarters)) < 1e-9) {
        return false;
    }
    // Along its longer side: two straight edges and two half circles.
    const bool wide = width >= height;
    const double radius = (wide ? height : width) / 2.0;
    const double half = ((wide ? width : height) - 2.0 * radius) / 2.0;
    auto point = [&](double along, double across) {
        return wide ? Point{at.x + along, at.y + across} : Point{at.x - across, at.y + along};
    };
    // An arc is stored clockwise from its start to its end; the painter follows an edge either way.
    auto cap = [&](Point centre, Point start, Point end) {
        auto* arc = Append<DrawArc_t>(draw_kind::kArc);
        arc->m_x = Coordinate(centre.x - radius);
        arc->m_y = Coordinate(centre.y + radius);
        arc->m_x2 = Coordinate(centre.x + radius);
        arc->m_y2 = Coordinate(centre.y - radius);
        arc->m_startX = Coordinate(start.x);
        arc->m_startY = Coordinate(start.y);
        arc->m_endX = Coordinate(end.x);
        arc->m_endY = Coordinate(end.y);
    };
    const bool area = !m_inArea;
    if (area) {
        FilledArea(true);
    }
    AppendPoint(draw_kind::kMoveTo, point(-half, -radius));
    AppendPoint(draw_kind::kLineTo, point(half, -radius));
    cap(point(half, 0.0), point(half, radius), point(half, -radius));
    AppendPoint(draw_kind::kLineTo, point(-half, radius));
    cap(point(-half, 0.0), point(-half, -radius), point(-half, radius));
    AppendPoint(draw_kind::kMoveTo, point(-half, -radius));
    if (area) {
        FilledArea(false);
    }
    return true;
}

void GerberImport::FlashMacro(Aperture& aperture, Point at) {
    const Macro* macro = FindMacro(aperture.templateName);
    if (macro == nullptr) {
        return;
    }
    std::vector<std::vector<float>> parsed;
    const std::vector<std::vector<float>>& shapes = MacroShapes(aperture, *macro, parsed);
    const double unitFactor = aperture.unitFactor.value_or(m_unitFactor);
    MacroCuts cuts;
    for (const std::vector<float>& out : shapes) {
        m_work.Spend();
        const auto code = static_cast<int>(out[0]);
        if (code == 10 || code == 20 || code == 200 || code == 210) {
            MacroCut(out, at, unitFactor, cuts);
            continue;
        }
        const DrawBase_t* before = m_list.Tail();
        MacroShape(out, at, unitFactor);
        // Only the flash's last shape, a disc, can take a cut.
        const DrawBase_t* made = m_list.Tail();
        cuts = {};
        if (made != before && made != nullptr && made->m_kind == draw_kind::kSolidCircle) {
            cuts.disc = static_cast<DrawSolidCircle_t*>(m_list.Tail());
        }
    }
}

// The aperture's modifiers fix every value of the macro's primitives (the variables only carry them
// from one primitive to the next), so the body is parsed once for each aperture: comments and
// assignments cost their parse once, not at every flash. Past the bound of what is kept, `parsed`
// holds them for this flash alone.
const std::vector<std::vector<float>>& GerberImport::MacroShapes(Aperture& aperture, const Macro& macro,
                                                                 std::vector<std::vector<float>>& parsed) {
    if (aperture.macroShapes) {
        return *aperture.macroShapes;
    }
    MacroVariables variables;
    std::optional<std::string_view> modifiers;
    if (aperture.modifiers) {
        modifiers = *aperture.modifiers;
    }
    bool first = true;
    uint64_t values = 0;
    std::string_view body = macro.body;
    while (!body.empty()) {
        const size_t star = body.find('*');
        const std::string_view text = body.substr(0, star);
        m_work.Spend(text.size()); // the primitive is found; parsing it spends its parameters
        MacroPrimitive primitive = ParseMacroPrimitive(text, modifiers, first, variables, &m_work);
        first = false;
        if (primitive.kind == MacroPrimitive::Kind::Shape) {
            values += primitive.out.size() + 8; // and what a vector of them takes
            parsed.push_back(std::move(primitive.out));
        }
        if (star == std::string_view::npos) {
            break;
        }
        body = body.substr(star + 1);
    }
    if (m_keptMacroValues + values > kMaxKeptMacroValues) {
        return parsed;
    }
    m_keptMacroValues += values;
    aperture.macroShapes = std::move(parsed);
    return *aperture.macroShapes;
}

// Exposure off takes away what the macro's primitives before it exposed, and nothing under the flash.
// The drawing has no shape for a cut of any form; the cuts of the common pads are made exactly: a
// smaller disc off the centre of a disc (a ring), and then two crossing lines off through the centre
// of the ring, at right angles and of one width (a thermal). Other cuts are left out.
void GerberImport::MacroCut(const std::vector<float>& out, Point at, double unitFactor, MacroCuts& cuts) {
    DrawSolidCircle_t* disc = cuts.disc;
    if (disc == nullptr || disc != m_list.Tail()) {
        return;
    }
    const auto code = static_cast<int>(out[0]);
    if (code == 10) {
        if (out.size() < 4 || disc->m_paramCount != 1) {
            return;
        }
        const PlacedMacroPrimitive m(out, at, unitFactor);
        const double size = std::fabs(m.P(0)) * unitFactor;
        if (!OnDisc(m.Placed(m.P(1), m.P(2), m.Optional(3)), *disc) || !(size < disc->m_diameter)) {
            return;
        }
        if (const auto diameter = Field<uint16_t>(size); diameter > 0) {
            disc->m_paramCount = 2;
            disc->m_holeX = diameter;
        }
        return;
    }
    const std::optional<MacroLine> line = LineOf(out, at, unitFactor);
    if (!line || disc->m_paramCount != 2 || !OnDisc(line->centre, *disc) ||
        !(line->width + 1.0 >= disc->m_diameter) ||
        !(line->height > 0.0 && line->height < disc->m_diameter)) {
        return;
    }
    const double angle = std::fmod(std::fmod(line->rotation, 180.0) + 180.0, 180.0);
    if (!cuts.gapAngle) {
        cuts.gapAngle = angle;
        cuts.gapWidth = line->height;
        return;
    }
    const double apart = std::fabs(angle - *cuts.gapAngle);
    if (std::fabs(apart - 90.0) > 0.01 || std::fabs(line->height - cuts.gapWidth) > 0.01) {
        return;
    }
    const int32_t x = disc->m_x;
    const int32_t y = disc->m_y;
    const uint16_t outer = disc->m_diameter;
    const uint16_t inner = disc->m_holeX;
    const auto gap = Field<uint16_t>(line->height);
    m_list.DropTail();
    auto* thermal = Append<DrawThermal_t>(draw_kind::kThermal);
    thermal->m_x = x;
    thermal->m_y = y;
    thermal->m_outerDiameter = outer;
    thermal->m_innerDiameter = inner;
    thermal->m_gapThickness = gap;
    thermal->m_rotation = Rotation(std::fmod(*cuts.gapAngle, 90.0));
    cuts = {};
}

// A line primitive's rectangle: vector lines (2, 20) by their ends, centre lines (21) by their centre,
// lower-left lines (22) by that corner.
std::optional<GerberImport::MacroLine> GerberImport::LineOf(const std::vector<float>& out, Point at,
                                                            double unitFactor) {
    const auto code = static_cast<int>(out[0]);
    const PlacedMacroPrimitive m(out, at, unitFactor);
    const double uf = unitFactor;
    MacroLine line;
    if (code == 20 || code == 21 || code == 200 || code == 201) { // vector line: width, start, end, rotation
        if (m.Count() < 5) {
            return std::nullopt;
        }
        const double dx = m.P(3) - m.P(1);
        const double dy = m.P(4) - m.P(2);
        line.rotation = m.Optional(5);
        line.centre = m.Placed((m.P(1) + m.P(3)) / 2.0, (m.P(2) + m.P(4)) / 2.0, line.rotation);
        line.width = std::hypot(dx, dy) * uf;
        line.height = m.P(0) * uf;
        line.rotation += (dx == 0.0 && dy == 0.0) ? 0.0 : std::atan2(dy, dx) * 180.0 / std::numbers::pi;
        return line;
    }
    // centre line or lower-left line: width, height, point, rotation
    if (m.Count() < 4) {
        return std::nullopt;
    }
    line.width = m.P(0) * uf;
    line.height = m.P(1) * uf;
    line.rotation = m.Optional(4);
    const bool centred = code == 210 || code == 211;
    const double ox = centred ? m.P(2) : m.P(2) + m.P(0) / 2.0;
    const double oy = centred ? m.P(3) : m.P(3) + m.P(1) / 2.0;
    line.centre = m.Placed(ox, oy, line.rotation);
    return line;
}

// Offsets and sizes of macro primitives are in the file's units: scaled by the unit factor and turned
// by the primitive's rotation about the flash point.
void GerberImport::MacroShape(const std::vector<float>& out, Point at, double unitFactor) {
    const auto code = static_cast<int>(out[0]);
    const PlacedMacroPrimitive m(out, at, unitFactor);
    const double uf = unitFactor;
    switch (code) {
    case 11: { // circle: diameter, centre x, centre y[, rotation]; a solid disc
        if (m.Count() < 3) {
            return;
        }
        const Point centre = m.Placed(m.P(1), m.P(2), m.Optional(3));
        const int32_t x = Coordinate(centre.x);
        const int32_t y = Coordinate(centre.y);
        const auto diameter = Field<uint16_t>(std::fabs(m.P(0)) * uf);
        auto* circle = Append<DrawSolidCircle_t>(draw_kind::kSolidCircle);
        circle->m_x = x;
        circle->m_y = y;
        circle->m_paramCount = 1;
        circle->m_diameter = diameter;
        break;
    }
    case 21:
    case 201:
    case 211:
    case 221: {
        const std::optional<MacroLine> line = LineOf(out, at, unitFactor);
        if (!line) {
            return;
        }
        const double rotation = line->rotation;
        const int32_t x = Coordinate(line->centre.x);
        const int32_t y = Coordinate(line->centre.y);
        const auto w = Field<uint16_t>(line->width);
        const auto h = Field<uint16_t>(line->height);
        auto* rectangle = Append<DrawSolidRectangle_t>(draw_kind::kSolidRectangle);
        rectangle->m_x = x;
        rectangle->m_y = y;
        rectangle->m_flag = true;
        rectangle->m_paramCount = 2;
        rectangle->m_width = w;
        rectangle->m_height = h;
        rectangle->m_rotation = Rotation(rotation);
        break;
    }
    case 41: { // outline: point count n, n + 1 points, rotation
        if (m.Count() < 1 || !std::isfinite(m.P(0)) || m.P(0) < 1.0) {
            return;
        }
        const double points = std::trunc(m.P(0)) + 1.0;
        if (1.0 + 2.0 * points > static_cast<double>(m.Count())) {
            return;
        }
        const auto n = static_cast<size_t>(points);
        const double rotation = m.Optional(1 + 2 * n);
        // A solid like every other exposed primitive, unless the macro is flashed inside a region.
        const bool area = !m_inArea;
        if (area) {
            FilledArea(true);
        }
        for (size_t i = 0; i < n; ++i) {
            AppendPoint(i == 0 ? draw_kind::kMoveTo : draw_kind::kLineTo,
                        m.Placed(m.P(1 + 2 * i), m.P(2 + 2 * i), rotation));
        }
        if (area) {
            FilledArea(false);
        }
        break;
    }
    case 51: { // polygon: vertex count, centre x, centre y, diameter, rotation
        if (m.Count() < 4 || !std::isfinite(m.P(0)) || m.P(0) < 3.0) {
            return;
        }
        const auto vertices = Field<uint16_t>(m.P(0));
        const double rotation = m.Optional(4);
        const Point centre = m.Placed(m.P(1), m.P(2), rotation);
        const double size = m.P(3) * uf; // the outer diameter, as a polygon aperture's
        const int32_t x = Coordinate(centre.x);
        const int32_t y = Coordinate(centre.y);
        const auto s = Field<uint16_t>(size);
        auto* polygon = Append<DrawSolidPolygon_t>(draw_kind::kSolidPolygon);
        polygon->m_x = x;
        polygon->m_y = y;
        polygon->m_flag = true;
        polygon->m_filled = true; // a macro polygon is a solid like every other exposed primitive
        polygon->m_paramCount = 3;
        polygon->m_size = s;
        polygon->m_vertexCount = vertices;
        polygon->m_rotation = Rotation(rotation);
        break;
    }
    case 6: { // moire: centre, outer diameter, ring thickness, gap, rings, cross-hair thickness, length,
              // rotation
        if (m.Count() < 8) {
            return;
        }
        const double rotation = m.Optional(8);
        const Point centre = m.Placed(m.P(0), m.P(1), rotation);
        const int32_t x = Coordinate(centre.x);
        const int32_t y = Coordinate(centre.y);
        const auto outer = Field<uint16_t>(m.P(2) * uf);
        const auto thickness = Field<uint16_t>(m.P(3) * uf);
        const auto gap = Field<uint16_t>(m.P(4) * uf);
        const auto rings = Field<uint16_t>(m.P(5));
        const auto crossThickness = Field<uint16_t>(m.P(6) * uf);
        const auto crossLength = Field<uint16_t>(m.P(7) * uf);
        auto* moire = Append<DrawMoire_t>(draw_kind::kMoire);
        moire->m_x = x;
        moire->m_y = y;
        moire->m_outerDiameter = outer;
        moire->m_ringThickness = thickness;
        moire->m_ringGap = gap;
        moire->m_maxRings = rings;
        moire->m_crossHairThickness = crossThickness;
        moire->m_crossHairLength = crossLength;
        moire->m_rotation = Rotation(rotation);
        break;
    }
    case 7: { // thermal: centre, outer diameter, inner diameter, gap, rotation
        if (m.Count() < 5) {
            return;
        }
        const double rotation = m.Optional(5);
        const Point centre = m.Placed(m.P(0), m.P(1), rotation);
        const int32_t x = Coordinate(centre.x);
        const int32_t y = Coordinate(centre.y);
        const auto outer = Field<uint16_t>(m.P(2) * uf);
        const auto inner = Field<uint16_t>(m.P(3) * uf);
        const auto gap = Field<uint16_t>(m.P(4) * uf);
        auto* thermal = Append<DrawThermal_t>(draw_kind::kThermal);
        thermal->m_x = x;
        thermal->m_y = y;
        thermal->m_outerDiameter = outer;
        thermal->m_innerDiameter = inner;
        thermal->m_gapThickness = gap;
        thermal->m_rotation = Rotation(rotation);
        break;
    }
    default:
        break; // primitive 3 and anything else make nothing
    }
}

} // namespace

DrawList GerberConvert(ImportSource& file) {
    return GerberImport(file).Run();
}

std::vector<uint8_t> GerberConvertToRecords(ImportSource& file) {
    try {
        return GerberImport(file).RunToRecords();
    } catch (const std::bad_alloc&) {
        throw QOutOfMemoryException("Memory exhausted while converting the Gerber file.");
    }
}

} // namespace orv
