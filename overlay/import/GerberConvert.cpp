#include "overlay/import/GerberConvert.h"

#include "core/QException.h"
#include "core/drawing/DrawingRecords.h"
#include "core/drawing/OverlayDrawingUtility.h"
#include "overlay/import/DrawingSimilarity.h"
#include "overlay/import/GerberRoutines.h"
#include "overlay/import/ImportReader.h"
#include "platform/CLocale.h"
#include "platform/ui/Prompt.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <limits>
#include <new>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

namespace orv {
namespace {

constexpr double kInches = 254.0;
constexpr double kMillimetres = 10.0;
// What a file may make: one primitive for every two bytes read, beyond a fixed allowance. A track or
// a flash statement takes well over two bytes; without a bound a few bytes that flash a large macro
// over and over would make memory run out.
constexpr uint64_t kBytesPerPrimitive = 2;
constexpr uint64_t kPrimitiveAllowance = 200000;
// An import into records turns its primitives into records once this many have gathered.
constexpr uint64_t kPrimitivesPerRecordsPart = 16384;

// Ends the import with nothing made.
struct Stop {};
// Ends it because the drawing would take more than a paint may draw.
struct TooLarge {};

struct Aperture {
    int64_t number = 0;
    std::string templateName;
    std::optional<std::string> modifiers;
    // The unit in force where the aperture was defined; none when no unit was set yet (the unit of
    // the flash then holds).
    std::optional<double> unitFactor;
};

struct Macro {
    std::string name;
    std::string body;
};

// A block aperture: the statements between its opening and closing statement, replayed where it is
// flashed.
struct Block {
    int64_t number = 0;
    std::string body;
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
// free), but a value past what 64 bits hold is past what any drawing can hold and ends the import.
void AddDigit(int64_t& number, char digit) {
    if (number > (std::numeric_limits<int64_t>::max() - 9) / 10) {
        throw Stop{};
    }
    number = number * 10 + (digit - '0');
}

double Pow10(int exponent) {
    double value = 1.0;
    for (int i = 0; i < exponent; ++i) {
        value *= 10.0;
    }
    return value;
}

bool IsStandardTemplate(const std::string& name) {
    return name == "C" || name == "R" || name == "O" || name == "P";
}

// A value of the drawing: the nearest whole unit, and only when it fits the field. Truncating would
// move every point whose scaled value lands a hair below a whole unit (326.9996 for 327, after an inch
// or a macro's arithmetic is scaled) a full unit off the copper every Gerber viewer draws.
template <typename T> T Field(double value) {
    if (!std::isfinite(value)) {
        throw Stop{};
    }
    const double nearest = std::round(value);
    if (nearest < static_cast<double>(std::numeric_limits<T>::min()) ||
        nearest > static_cast<double>(std::numeric_limits<T>::max())) {
        throw Stop{};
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
        throw Stop{};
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
    explicit GerberImport(ImportSource& file) : m_file(file), m_reader(file) {}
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
    void Arc(int64_t x, int64_t y, int64_t i, int64_t j);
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
    // A flash of the selected aperture at a point as the file gives it.
    void Flash(Point raw);
    void FlashTemplate(const Aperture& aperture, Point at, const DrawingSimilarity& map);
    void FlashMacro(const Aperture& aperture, Point at);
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
    bool m_unknownShown = false;
    int m_drawCode = 0;
    int64_t m_aperture = -1;
    std::vector<Aperture> m_apertures;
    std::vector<Macro> m_macros;
    std::vector<Block> m_blocks;
    uint64_t m_blockBytes = 0;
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
            if (m_ended) {
                return true;
            }
            break;
        case 'D':
            FlashStatement(CodeNumber());
            break;
        case 'M':
            if (MCode()) {
                return true;
            }
            break;
        default:
            SkipToStar();
            break;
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
    auto* rectangle = ground.Append<DrawSolidRectangle_t>(draw_kind::kSolidRectangle);
    rectangle->m_x = Coordinate((static_cast<double>(m_extentMinimum.x) + m_extentMaximum.x) / 2.0);
    rectangle->m_y = Coordinate((static_cast<double>(m_extentMinimum.y) + m_extentMaximum.y) / 2.0);
    rectangle->m_flag = true;
    rectangle->m_paramCount = 2;
    rectangle->m_width = PadSize(width + 2.0 * margin);
    rectangle->m_height = PadSize(height + 2.0 * margin);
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
    char c = 0;
    while (Next(c)) {
        if (c < '0' || c > '9') {
            m_in->Unread();
            break;
        }
        ++digits;
        AddDigit(number, c);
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
    AppendPoint(draw_kind::kMoveTo, Output(m_x, m_y));
    Flash(RawOutput(m_x, m_y));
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
    static const char* const kIgnored[] = {"AS", "IJ", "IN", "IO", "PF", "LN", "KO",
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
    } else if (code == "OF" || code == "IR" || code == "MI" || code == "IP") {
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

// A format statement replaces the one before it whole: zeros, notation and digits.
void GerberImport::FormatStatement(const std::string& text) {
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
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        ++digits;
        AddDigit(number, text[i]);
    }
    if (digits == 0) {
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
    m_apertures.push_back(std::move(aperture));
}

void GerberImport::StepAndRepeat(const std::string& text) {
    auto* repeat = Append<DrawRepeat_t>(draw_kind::kRepeat);
    repeat->m_xRepeat = 1;
    repeat->m_yRepeat = 1;
    m_copies = 1;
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
            repeat->m_xRepeat = Field<uint16_t>(number);
            break;
        case 'Y':
            repeat->m_yRepeat = Field<uint16_t>(number);
            break;
        case 'I':
            repeat->m_xStep = Field<int16_t>(number * m_unitFactor);
            break;
        case 'J':
            repeat->m_yStep = Field<int16_t>(number * m_unitFactor);
            break;
        default:
            break;
        }
        i = end;
    }
    m_copies = std::max<uint64_t>(1, static_cast<uint64_t>(repeat->m_xRepeat) * repeat->m_yRepeat);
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
    m_macros.push_back(std::move(macro));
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
    // Only aperture macros and comments; an include may not include again.
    ImportReader reader(*included);
    auto next = [&reader](char& out) { return reader.ReadCharToLastPercent(out); };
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

void GerberImport::CoordinateStatement() {
    int64_t values[4] = {0, 0, 0, 0}; // X, Y, I, J
    bool given[4] = {false, false, false, false};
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
            AddDigit(number, c);
        }
        const int axisDigits = slot == 0 || slot == 2 ? m_xDigits : m_yDigits;
        if (m_trailingZeros) {
            for (int pad = static_cast<int>(digits); pad < axisDigits; ++pad) {
                if (number > std::numeric_limits<int64_t>::max() / 10) {
                    throw Stop{};
                }
                number *= 10;
            }
        }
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
    const Point at = Output(x, y);
    if (m_drawCode == 3) {
        AppendPoint(draw_kind::kMoveTo, at);
        Flash(RawOutput(x, y));
    } else if (m_drawCode == 1 && (m_interpolation == 1 || !arcOffsets)) {
        AppendPoint(draw_kind::kLineTo, at); // a linear move ignores centre offsets
    } else if (m_drawCode == 1) {
        Arc(x, y, values[2], values[3]);
        AppendPoint(draw_kind::kMoveTo, at);
    } else if (m_drawCode == 2 || arcOffsets) {
        AppendPoint(draw_kind::kMoveTo, at);
    }
    m_x = x;
    m_y = y;
}

// An arc from the current position to (x, y) in the current arc mode. In single-quadrant mode the
// offsets are unsigned: of the four centres they may name, the one is taken about which the arc
// turns the mode's way by at most a quarter turn, the end nearest to the start's circle first; when
// none does, the offsets are taken with their signs.
void GerberImport::Arc(int64_t x, int64_t y, int64_t i, int64_t j) {
    const bool clockwise = m_interpolation == 2;
    int64_t cx = m_x + i;
    int64_t cy = m_y + j;
    if (m_singleQuadrant) {
        const int64_t ai = i < 0 ? -i : i;
        const int64_t aj = j < 0 ? -j : j;
        double best = std::numeric_limits<double>::infinity();
        for (const int64_t sx : {int64_t{1}, int64_t{-1}}) {
            for (const int64_t sy : {int64_t{1}, int64_t{-1}}) {
                const double px = static_cast<double>(m_x + sx * ai);
                const double py = static_cast<double>(m_y + sy * aj);
                const double from = std::atan2(static_cast<double>(m_y) - py, static_cast<double>(m_x) - px);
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
                    std::fabs(std::hypot(static_cast<double>(m_x) - px, static_cast<double>(m_y) - py) -
                              std::hypot(static_cast<double>(x) - px, static_cast<double>(y) - py));
                if (mismatch < best) {
                    best = mismatch;
                    cx = m_x + sx * ai;
                    cy = m_y + sy * aj;
                }
            }
        }
        if (!std::isfinite(best)) {
            // No centre makes a quarter arc: a file that gives signed offsets without G75.
            cx = m_x + i;
            cy = m_y + j;
        }
    }
    // Gerber arcs are circular: the radius is the start's distance from the centre (the end may lie a
    // rounding off the circle). Fitting an ellipse through both ends instead gives a circle of half
    // the chord when the chord is axis-parallel but the centre is not on it.
    const double radius = std::hypot(static_cast<double>(m_x - cx), static_cast<double>(m_y - cy));
    if (!(radius >= 1.0) || !std::isfinite(radius)) {
        return; // a centre on the start: no circle
    }
    const auto whole = static_cast<int64_t>(radius);
    const Point low = RawOutput(cx - whole, cy + whole);
    const Point high = RawOutput(cx + whole, cy - whole);
    const Point from = RawOutput(m_x, m_y);
    const Point to = RawOutput(x, y);
    const Point start = clockwise ? from : to;
    const Point end = clockwise ? to : from;
    const int32_t boxX = Coordinate(low.x);
    const int32_t boxY = Coordinate(low.y);
    const int32_t boxX2 = Coordinate(high.x);
    const int32_t boxY2 = Coordinate(high.y);
    auto* arc = Append<DrawArc_t>(draw_kind::kArc);
    arc->m_x = boxX;
    arc->m_y = boxY;
    arc->m_x2 = boxX2;
    arc->m_y2 = boxY2;
    arc->m_startX = Coordinate(start.x);
    arc->m_startY = Coordinate(start.y);
    arc->m_endX = Coordinate(end.x);
    arc->m_endY = Coordinate(end.y);
    if (!m_image.IsIdentity() && !m_image.Place(*arc)) {
        throw Stop{};
    }
}

void GerberImport::Flash(Point raw) {
    if (m_aperture < 0) {
        return; // no aperture selected
    }
    for (const Block& block : m_blocks) {
        if (block.number == m_aperture) {
            FlashBlock(block, raw);
            return;
        }
    }
    for (const Aperture& aperture : m_apertures) {
        if (aperture.number != m_aperture) {
            continue;
        }
        // The shape is made about the flash point, or about the origin and then laid by the object
        // and image statements in force.
        const DrawingSimilarity object = ObjectMap();
        const bool laid = !object.IsIdentity() || !m_image.IsIdentity();
        const DrawingSimilarity map = object.Then(DrawingSimilarity::Shift(raw.x, raw.y)).Then(m_image);
        const Point at = laid ? Point{} : raw;
        const DrawBase_t* before = m_list.Tail();
        // The standard templates' names are reserved; any other name, one letter or many, is a macro's.
        if (IsStandardTemplate(aperture.templateName)) {
            FlashTemplate(aperture, at, map);
        } else {
            FlashMacro(aperture, at);
        }
        if (laid) {
            PlaceMade(before, map);
        }
        return;
    }
}

void GerberImport::PlaceMade(const DrawBase_t* before, const DrawingSimilarity& map) {
    for (DrawBase_t* made = before == nullptr ? m_list.Head() : before->m_next; made != nullptr;
         made = made->m_next) {
        if (!map.Place(*made)) {
            throw Stop{};
        }
    }
}

DrawingSimilarity GerberImport::ObjectMap() const {
    return DrawingSimilarity::Mirror(m_objectMirrorX, m_objectMirrorY)
        .Then(DrawingSimilarity::Turn(m_objectTurn))
        .Then(DrawingSimilarity::Scale(m_objectScale));
}

void GerberImport::ImageChanged() {
    m_image = DrawingSimilarity::Mirror(m_imageMirrorX, m_imageMirrorY)
                  .Then(DrawingSimilarity::Turn(m_imageTurn))
                  .Then(DrawingSimilarity::Shift(m_imageOffsetX, m_imageOffsetY));
}

// The statements of a block aperture, replayed about the flash point: their coordinates are the
// block's own, laid by the object statements of the flash and the image; a block flashed clear
// shows what it holds the other way round.
void GerberImport::FlashBlock(const Block& block, Point raw) {
    if (m_blockDepth >= kMaxBlockDepth) {
        return;
    }
    // A flash of a block costs at least what one primitive does, so that blocks flashing blocks are
    // bounded by the budget even when they draw nothing.
    CheckBudget();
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
    ImportMemorySource source(block.body);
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
    for (size_t i = 1; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') {
            return;
        }
        AddDigit(number, text[i]);
    }
    // The rest of the block that opens it.
    char c = 0;
    while (Next(c) && c != '%') {
    }
    Block block;
    block.number = number;
    int depth = 1;
    while (Next(c)) {
        block.body.push_back(c);
        if (c != '%') {
            continue;
        }
        const size_t opened = block.body.size() - 1;
        char first = 0;
        while (Next(first) && IsBlank(first)) {
            block.body.push_back(first);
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
            block.body.push_back(first);
            m_in->Unread();
            continue;
        }
        block.body.push_back(first);
        block.body.push_back(second);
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
            block.body += statement + '*';
            continue;
        }
        if (--depth == 0) {
            block.body.resize(opened);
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
        block.body += "*";
    }
    // A later definition of the number is the one flashed.
    for (auto it = m_blocks.begin(); it != m_blocks.end();) {
        if (it->number == number) {
            m_blockBytes -= it->body.size();
            it = m_blocks.erase(it);
        } else {
            ++it;
        }
    }
    m_blockBytes += block.body.size();
    if (m_blockBytes > 2 * m_file.BytesRead() + kBlockBytesAllowance) {
        throw Stop{};
    }
    m_blocks.push_back(std::move(block));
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
// about the origin by a quarter-turn count of degrees, MI mirrors its axes, IP NEG makes it negative.
// They are laid in that order backwards: mirrored, turned, shifted.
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
    if (code == "IR") {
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

void GerberImport::FlashTemplate(const Aperture& aperture, Point at, const DrawingSimilarity& map) {
    const double uf = aperture.unitFactor.value_or(m_unitFactor);
    const std::vector<double> m = ParseApertureModifiers(aperture.modifiers.value_or(""), uf);
    const size_t n = m.size();
    const int32_t x = Coordinate(at.x);
    const int32_t y = Coordinate(at.y);
    switch (aperture.templateName[0]) {
    case 'C': {
        if (n < 1 || n > 3) {
            return;
        }
        const auto diameter = PadSize(m[0]);
        const uint16_t holeX = n >= 2 ? Field<uint16_t>(m[1]) : 0;
        const uint16_t holeY = n == 3 ? Field<uint16_t>(m[2]) : 0;
        auto* circle = Append<DrawSolidCircle_t>(draw_kind::kSolidCircle);
        circle->m_x = x;
        circle->m_y = y;
        circle->m_paramCount = static_cast<uint16_t>(n);
        circle->m_diameter = diameter;
        circle->m_holeX = holeX;
        circle->m_holeY = holeY;
        break;
    }
    case 'R':
    case 'O': {
        if (n < 2 || n > 4) {
            return;
        }
        const auto width = PadSize(m[0]);
        const auto height = PadSize(m[1]);
        const uint16_t holeX = n >= 3 ? Field<uint16_t>(m[2]) : 0;
        const uint16_t holeY = n == 4 ? Field<uint16_t>(m[3]) : 0;
        if (aperture.templateName[0] == 'O' && ObroundOutline(width, height, at, map)) {
            // An obround turned off the axes has no oval to hold it: it is laid as its outline.
        } else if (aperture.templateName[0] == 'R') {
            auto* rectangle = Append<DrawSolidRectangle_t>(draw_kind::kSolidRectangle);
            rectangle->m_x = x;
            rectangle->m_y = y;
            rectangle->m_flag = true;
            rectangle->m_paramCount = static_cast<uint16_t>(n);
            rectangle->m_width = width;
            rectangle->m_height = height;
            rectangle->m_holeX = holeX;
            rectangle->m_holeY = holeY;
        } else {
            auto* oval = Append<DrawSolidOval_t>(draw_kind::kSolidOval);
            oval->m_x = x;
            oval->m_y = y;
            oval->m_paramCount = static_cast<uint16_t>(n);
            oval->m_width = width;
            oval->m_height = height;
            oval->m_holeX = holeX;
            oval->m_holeY = holeY;
        }
        break;
    }
    case 'P': {
        if (n < 2 || n > 5) {
            return;
        }
        const auto size = PadSize(m[0]);
        const auto vertices = Field<uint16_t>(m[1] / uf);
        const uint16_t rotation = n >= 3 ? Rotation(m[2] / uf) : 0;
        const uint16_t holeX = n >= 4 ? Field<uint16_t>(m[3]) : 0;
        const uint16_t holeY = n == 5 ? Field<uint16_t>(m[4]) : 0;
        auto* polygon = Append<DrawSolidPolygon_t>(draw_kind::kSolidPolygon);
        polygon->m_x = x;
        polygon->m_y = y;
        polygon->m_flag = true;
        polygon->m_filled = true;
        polygon->m_paramCount = static_cast<uint16_t>(n);
        polygon->m_size = size;
        polygon->m_vertexCount = vertices;
        polygon->m_rotation = rotation;
        polygon->m_holeX = holeX;
        polygon->m_holeY = holeY;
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

void GerberImport::FlashMacro(const Aperture& aperture, Point at) {
    const Macro* macro = nullptr;
    for (const Macro& candidate : m_macros) {
        if (candidate.name == aperture.templateName) {
            macro = &candidate;
            break;
        }
    }
    if (macro == nullptr) {
        return;
    }
    MacroVariables variables;
    std::optional<std::string_view> modifiers;
    if (aperture.modifiers) {
        modifiers = *aperture.modifiers;
    }
    bool first = true;
    std::string_view body = macro->body;
    MacroCuts cuts;
    while (!body.empty()) {
        const size_t star = body.find('*');
        const std::string_view text = body.substr(0, star);
        const MacroPrimitive primitive = ParseMacroPrimitive(text, modifiers, first, variables);
        first = false;
        if (primitive.kind == MacroPrimitive::Kind::Shape) {
            const double unitFactor = aperture.unitFactor.value_or(m_unitFactor);
            const auto code = static_cast<int>(primitive.out[0]);
            if (code == 10 || code == 20 || code == 200 || code == 210) {
                MacroCut(primitive.out, at, unitFactor, cuts);
            } else {
                const DrawBase_t* before = m_list.Tail();
                MacroShape(primitive.out, at, unitFactor);
                // Only the flash's last shape, a disc, can take a cut.
                const DrawBase_t* made = m_list.Tail();
                cuts = {};
                if (made != before && made != nullptr && made->m_kind == draw_kind::kSolidCircle) {
                    cuts.disc = static_cast<DrawSolidCircle_t*>(m_list.Tail());
                }
            }
        }
        if (star == std::string_view::npos) {
            break;
        }
        body = body.substr(star + 1);
    }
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
