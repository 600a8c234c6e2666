// The multi-level heat map: the sub-cell values taken from the level points or the components, their
// colours, the level-cell table and its flat or interpolated painting, the hit test and the click
// at sub-cell precision, and the caption naming the level and the pass.

#include "views/spatial/CSpatialViewZeltp.h"

#include "app/QtConversions.h"
#include "core/CheckedProduct.h"
#include "core/QColourPalette.h"
#include "core/QSpatialDisplayOptions.h"
#include "core/UnitConversion.h"
#include "platform/log/InformationLog.h"
#include "project/nodes/QNodeMediator.h"
#include "scandata/display/CSpatialScanData.h"
#include "scandata/display/CSpectralSpatialScanData.h"
#include "scandata/display/LevelUnit.h"
#include "scandata/display/QCompositeSpectra.h"
#include "views/spatial/InterpolatedSpan.h"
#include "views/spectral/HeatMapPalette.h"
#include "views/spectral/SpectralPainting.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>

namespace orv {

namespace {

// The value a point or a cell holds when it has no measured value: point values equal to it count
// as unmeasured, and a cell's shown amplitude is never put below it.
constexpr float kNoPoint = -10000.0F;
// The measured range starts inverted, the highest at the bottom and the lowest at the top, so the
// first measured value replaces both ends.
constexpr float kStartMaximum = -10000.0F;
constexpr float kStartMinimum = 10000.0F;
// The floor for a cell's largest raw value. TakeComponents starts its per-cell table at it, and
// FinishLevelPass clamps to it before making the marker.
constexpr int32_t kNoRaw = -10000;

using spectral_painting::SaturateInt;

// Clamps rather than wraps into the 16-bit range. For example, 40000 gives 32767 and -40000 gives
// -32768. The level table stores its pixel edges and centres this way.
int16_t Saturate16(int64_t value) {
    return static_cast<int16_t>(
        std::clamp<int64_t>(value, std::numeric_limits<int16_t>::min(), std::numeric_limits<int16_t>::max()));
}

// The cell's marker: its largest raw value, never the "no data" value.
int16_t RawMarker(int32_t raw) {
    const int16_t marker = Saturate16(raw);
    // A raw value that saturates to exactly the "no data" marker moves one below it, so a cell
    // that received points never reads as a cell without data.
    return marker == CSpatialCell::kNoData ? static_cast<int16_t>(CSpatialCell::kNoData - 1) : marker;
}

// The spatial record's first spatial byte marks a pass of an interleaved spatial scan, its second
// one an interleaved multi-level scan; other kinds of scan carry neither.
uint8_t InterleavedSpatialFlag(const CScanData& scan) {
    const auto* spatial = dynamic_cast<const CSpatialScanData*>(&scan);
    // Scans that are not spatial records give 0 here, so LevelCaption adds no interleaved text for
    // them.
    return spatial != nullptr ? spatial->m_SpatialBytes[0] : 0;
}

uint8_t InterleavedLevelFlag(const CScanData& scan) {
    const auto* spatial = dynamic_cast<const CSpatialScanData*>(&scan);
    // Reads the second spatial byte, the one LevelCaption tests for an interleaved multi-level
    // scan.
    return spatial != nullptr ? spatial->m_SpatialBytes[1] : 0;
}

// Fills the half-open rectangle [left, right) x [top, bottom), clipped to the image. A rectangle
// that is empty, inverted or wholly outside the image leaves the image untouched. The image's scan
// lines are written as 32-bit pixels.
void FillClipped(QImage& image, int32_t left, int32_t top, int32_t right, int32_t bottom, QRgb colour) {
    left = std::max(left, 0);
    top = std::max(top, 0);
    right = std::min(right, image.width());
    bottom = std::min(bottom, image.height());
    if (left >= right || top >= bottom) {
        return;
    }
    for (int32_t y = top; y < bottom; ++y) {
        // The heat map these fills go into is Format_RGB32, so a scan line is a run of QRgb
        // values.
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        std::fill(line + left, line + right, colour);
    }
}

// Fine sub-cells share a shown one: a measured value goes before one without, then the higher.
// `held` is the kept value in the form `value` comes in.
bool Outweighs(const _SubCellValue& sub, float value, float held, bool measured) {
    // A sub-cell that no point has reached yet takes any value, measured or not.
    if (sub.m_Reached == 0) {
        return true;
    }
    const bool higher = value > held;
    // A measured value wins over an unmeasured held one, or over a lower measured one. An
    // unmeasured value wins only over a lower unmeasured one. For example, with a measured 5 held,
    // an unmeasured 8 loses, while a measured -20 replaces an unmeasured -10000.
    return measured ? (sub.m_HasValue == 0 || higher) : (sub.m_HasValue == 0 && higher);
}

} // namespace

// Indexed by the scan's level byte, 0 to kLevels - 1. LevelCaption checks the range before it
// indexes.
const std::array<const char*, CSpatialViewZeltp::kLevels> CSpatialViewZeltp::kLevelTexts = {
    "Level: 1 --- 7.5 mm",  "Level: 2 --- 3.75 mm", "Level: 3 --- 1.88 mm", "Level: 4 --- 0.94 mm",
    "Level: 5 --- 0.47 mm", "Level: 6 --- 0.24 mm", "Level: 7 --- 0.12 mm", "Level: 8 --- 0.06 mm"};

CSpatialViewZeltp::CSpatialViewZeltp(MessageThread& thread, QWidget* parent) : CSpatialView(thread, parent) {}

CSpatialViewZeltp::~CSpatialViewZeltp() = default;

// Gives 2^level sub-cells per side for the levels with a caption, and 0 otherwise. Callers treat 0
// as "no multi-level map". For example, level 3 gives 8.
int32_t CSpatialViewZeltp::SubDivision(int32_t level) {
    return level >= 0 && level < kLevels ? static_cast<int32_t>(std::pow(2.0, level)) : 0;
}

// Halves the division until a shown sub-cell is at least one pixel wide. For example, n = 64 with
// 20-pixel cells goes 64, 32, 16 and stops there, since 20 / 16 = 1.25. Because the test is
// negated, a NaN cell size halves all the way down to 1, and n <= 0 gives 1.
int32_t CSpatialViewZeltp::ShownDivision(int32_t n, float cellSize) {
    int32_t shown = std::max(n, 1);
    while (shown > 1 && !(cellSize / static_cast<float>(shown) >= 1.0F)) {
        shown /= 2;
    }
    return shown;
}

std::string CSpatialViewZeltp::LevelCaption(const CScanData* scan) {
    if (scan == nullptr) {
        return {};
    }
    if (scan->m_IsZeltData != 0) {
        // The level byte is read as signed, so a byte above 127 becomes negative, fails the range
        // check and gives the empty caption.
        const int32_t level = static_cast<int8_t>(scan->m_ZeltLevel);
        std::string text = level >= 0 && level < kLevels ? kLevelTexts[static_cast<size_t>(level)] : "";
        if (InterleavedLevelFlag(*scan) == 1) {
            text += kInterleavedText;
        }
        return text;
    }
    // A scan that is not multi-level gets a caption only when its first spatial byte marks an
    // interleaved spatial pass.
    return InterleavedSpatialFlag(*scan) == 1 ? kSpatialInterleavedText : "";
}

std::string CSpatialViewZeltp::GetLevelText() {
    return LevelCaption(m_pScanData);
}

void CSpatialViewZeltp::GetSelectedCells(std::vector<CScanPoint>& out) {
    CSpatialView::GetSelectedCells(out);
}

bool CSpatialViewZeltp::IsMultiLevel() const {
    // A scan counts as multi-level only through its m_IsZeltData flag, and a missing scan never
    // does.
    return m_pScanData != nullptr && m_pScanData->m_IsZeltData != 0;
}

// --- Sub-cells ---

std::array<int32_t, 4> CSpatialViewZeltp::SubCellWindow() const {
    // Gives the zoomed rows and columns widened by one cell all round, cut to the scan's grid and
    // to the fixed grid size. The order is first row, last row, first column, last column. For
    // example, zoomed rows 0 to 5 on a 10-row scan give rows 0 to 6.
    const int32_t lastRow = std::min(m_nRowCount, kGridRows) - 1;
    const int32_t lastColumn = std::min(m_nColumnCount, kGridColumns) - 1;
    return {std::max(m_nZoomFirstRow - 1, 0), std::min(m_nZoomLastRow + 1, lastRow),
            std::max(m_nZoomFirstColumn - 1, 0), std::min(m_nZoomLastColumn + 1, lastColumn)};
}

bool CSpatialViewZeltp::KeepsSubCells(int32_t row, int32_t column) const {
    // Inclusive on all four sides, in the order SubCellWindow gives them.
    return row >= m_subCellWindow[0] && row <= m_subCellWindow[1] && column >= m_subCellWindow[2] &&
           column <= m_subCellWindow[3];
}

// Sub-cell arrays are allocated on first use only, so cells outside the window cost nothing. The
// size comes from the current shown division, so the arrays must be freed whenever that division
// changes. RebuildLevels does this, and a reused pass carries the same division in its key.
_SubCellValue* CSpatialViewZeltp::SubCellsOf(int32_t row, int32_t column) {
    std::unique_ptr<_SubCellValue[]>& cells = m_subCells[CellIndex(row, column)];
    if (cells == nullptr) {
        const auto side = static_cast<size_t>(m_nShownDivision);
        // The trailing () value-initialises the array, so m_Reached and m_HasValue start at 0. The
        // nothrow allocation gives null when memory runs out, and callers take null as "give up".
        cells.reset(new (std::nothrow) _SubCellValue[side * side]());
    }
    return cells.get();
}

void CSpatialViewZeltp::TakeIntoSubCell(_SubCellValue& sub, float value, float frequency, bool measured,
                                        uint32_t fineRow, uint32_t fineColumn) const {
    // With a shift of 0 each fine position has its own shown sub-cell, so the latest point simply
    // replaces it. Otherwise several fine positions share one sub-cell, and Outweighs picks the
    // one kept.
    if (m_nShownShift != 0 && !Outweighs(sub, value, sub.m_Amplitude, measured)) {
        return;
    }
    sub.m_Amplitude = value;
    sub.m_Frequency = frequency;
    // m_HasValue is only ever set here, never cleared, so a sub-cell that once held a measured
    // value keeps counting as measured.
    if (measured) {
        sub.m_HasValue = 1;
    }
    sub.m_Reached = 1;
    // The fine position of the point that won is kept, so a click or a hover can name the exact
    // fine sub-cell behind a coarser shown one.
    sub.m_FineRow = static_cast<uint8_t>(fineRow);
    sub.m_FineColumn = static_cast<uint8_t>(fineColumn);
}

bool CSpatialViewZeltp::ShowsDifferences() const {
    // Only the second comparison pane shows differences. There the values are painted as stored,
    // with no unit conversion and no offset.
    return m_nDisplayMode == kModeComparison && m_nComparisonPane == 2;
}

bool CSpatialViewZeltp::WantsLevelCompensation() const {
    const QSpatialDisplayOptions* preferences = PreferenceOptions();
    // Compensation is never applied to differences, even when the preferences ask for it.
    return !ShowsDifferences() && preferences != nullptr && preferences->IsCompensation();
}

void CSpatialViewZeltp::ClearLevelCells() {
    // Shown values are later min- and max-ed into these starting ends.
    m_fMeasuredMax = kStartMaximum;
    m_fMeasuredMin = kStartMinimum;
    for (CSpatialCell& cell : m_cells) {
        cell.m_Marker = CSpatialCell::kNoData;
        cell.m_Amplitude = kNoPoint;
        cell.m_HasData = 0;
    }
    // The data box starts empty, with its first row and column high and its last ones at -1. Later
    // code treats a last row of -1 as "no cell has data".
    m_nDataFirstRow = 1000;
    m_nDataFirstColumn = 1000;
    m_nDataLastRow = -1;
    m_nDataLastColumn = -1;
}

void CSpatialViewZeltp::FreeSubCells() {
    // Dropping the pass key stops the next rebuild from reusing a pass whose sub-cells are gone.
    m_levelPassKey.reset();
    // Marking every cell as touched rules out the repaint of touched quads only. The next paint
    // then covers the whole map.
    m_bAllTouched = true;
    m_bColourGridValid = false;
    // The generation is part of both the colour-mapping key and the table key, so bumping it makes
    // MapLevelColours and BuildHeatMapBitmap redo their work.
    ++m_nLevelDataGeneration;
    for (std::unique_ptr<_SubCellValue[]>& cells : m_subCells) {
        cells.reset();
    }
}

void CSpatialViewZeltp::ForgetLevelCells() {
    m_levelTableKey.reset();
    m_heatMapPaintKey.reset();
    m_pLevelCells.reset();
    m_nLevelCellCount = 0;
    m_nLevelRows = 0;
    m_nLevelColumns = 0;
    m_nDrawnRows = 0;
    m_nDrawnColumns = 0;
    // A table level of -1 never matches a shown level, so HitTestCell, HitTestQuads and
    // SelectCellAt find nothing until BuildHeatMapBitmap runs again.
    m_nTableLevel = -1;
}

// --- Rebuild ---

void CSpatialViewZeltp::RebuildLevels(int32_t n, int32_t shown) {
    // The rebuild flag is cleared first, so the same request does not rebuild again on the next
    // draw.
    m_bRebuild = 0;
    ++m_nMapBuildCount;
    m_nReceivedPoints = 0;
    if (m_pFormView != nullptr) {
        m_pFormView->RefreshOverlayOptionTab();
    }
    // The map is always square in sub-cells, and a level of 0 divisions still counts as one.
    m_nSubRows = std::max(n, 1);
    m_nSubColumns = m_nSubRows;
    m_nShownDivision = std::clamp(shown, 1, m_nSubRows);
    m_nShownShift = 0;
    // m_nShownShift is the smallest shift with shown << shift >= n. For example, n = 64 and shown
    // = 16 give 2, so fine sub-row 37 falls in shown sub-row 37 >> 2 = 9. This needs shown to be a
    // power of two that divides n, which ShownDivision gives.
    while ((m_nShownDivision << m_nShownShift) < m_nSubRows) {
        ++m_nShownShift;
    }
    // The window is worked out before the key, because the key holds it.
    m_subCellWindow = SubCellWindow();
    // Most rebuilds follow a change of options, or points added to a scan still coming in: the last
    // pass stands, with the added points taken into it.
    const std::optional<LevelPassKey> key = CurrentLevelPassKey(n);
    // The kept pass is reused only when nothing in the key changed and its state is still held. If
    // the added points cannot be taken, the code falls through to a full pass.
    if (key.has_value() && key == m_levelPassKey && m_levelPass != nullptr) {
        auto* scan = dynamic_cast<CSpatialScanData*>(m_pScanData);
        if (scan != nullptr && TakeAddedLevelPoints(*scan, n, key->unit)) {
            return;
        }
    }
    // The sub-cells are freed before the cells are cleared, and both happen before the n == 0
    // return, so an out-of-range level leaves an empty map and no kept pass.
    FreeSubCells();
    ClearLevelCells();
    if (n == 0) {
        return; // a level byte outside 0 to 7: the empty map
    }
    const int unit = DisplayUnit();
    // Modes that take no points leave this true, so only a failed allocation reports out of
    // memory.
    bool taken = true;
    LevelPassState state;
    switch (m_nDisplayMode) {
    case kModeSpatial:
    case kModeComparison:
    case kModeBlindSpot:
        if (auto* scan = dynamic_cast<CSpatialScanData*>(m_pScanData)) {
            // The scan's records are read under the first critical section for the whole pass.
            const CriticalSectionGuard guard(m_pMediator->GetFirstCriticalSection());
            taken = TakeLevelPoints(*scan, n, unit, state);
            ++m_nLevelPassCount;
        }
        break;
    case kModeSpectralSpatial:
    case kModeLinkedSpectralSpatial:
    case kModeHandHeld:
        if (m_bListShown != 0) {
            // m_bRebuild is cleared again after the frequencies are updated, so the flag is clear
            // when this build returns.
            UpdateSelectedFrequencies();
            m_bRebuild = 0;
        }
        if (auto* data = dynamic_cast<CSpectralSpatialScanData*>(m_pScanData)) {
            TakeComponents(*data, n, unit);
        }
        break;
    default:
        break;
    }
    // An allocation that failed part-way leaves a cell with data in the window but without
    // sub-cells. TakeComponents sets a cell's data flag before it allocates, so its failures are
    // caught here too.
    for (int32_t row = m_subCellWindow[0]; row <= m_subCellWindow[1]; ++row) {
        for (int32_t column = m_subCellWindow[2]; column <= m_subCellWindow[3]; ++column) {
            const size_t i = CellIndex(row, column);
            if (m_cells[i].m_HasData != 0 && m_subCells[i] == nullptr) {
                taken = false;
            }
        }
    }
    if (!taken) {
        // On failure the message is added once, every sub-cell is dropped and every cell is marked
        // without data, so the draw paints nothing rather than a partial map.
        AddInformationMessage(0, "The multi-level map could not be drawn: out of memory.");
        FreeSubCells();
        for (CSpatialCell& cell : m_cells) {
            cell.m_Marker = CSpatialCell::kNoData;
            cell.m_HasData = 0;
        }
        m_nReceivedPoints = 0;
        m_nDataLastRow = -1;
        m_nDataLastColumn = -1;
    } else if (key.has_value()) {
        // A pass is kept only when it succeeded and a key exists, which means a spatial mode with
        // no compensation wanted.
        KeepLevelPass(*key, state);
    }
}

// Gives no key in component modes, for a scan that is not a spatial record, without a mediator, or
// when compensation is wanted. These cases always read every point again. The key holds every
// input that shapes the pass, and any difference in it forces a full pass.
std::optional<CSpatialViewZeltp::LevelPassKey> CSpatialViewZeltp::CurrentLevelPassKey(int32_t n) const {
    if (m_nDisplayMode != kModeSpatial && m_nDisplayMode != kModeComparison &&
        m_nDisplayMode != kModeBlindSpot) {
        return std::nullopt;
    }
    const auto* scan = dynamic_cast<const CSpatialScanData*>(m_pScanData);
    if (scan == nullptr || m_pMediator == nullptr) {
        return std::nullopt;
    }
    if (WantsLevelCompensation()) {
        return std::nullopt;
    }
    LevelPassKey key;
    {
        const CriticalSectionGuard guard(m_pMediator->GetFirstCriticalSection());
        // The records' origin is read under the same lock the pass holds, so a replacement of the
        // records shows up as a different origin.
        key.origin = scan->GetRecordsOrigin();
    }
    key.scan = scan;
    key.subDivision = n;
    key.shownDivision = m_nShownDivision;
    key.window = m_subCellWindow;
    key.rows = m_nRowCount;
    key.columns = m_nColumnCount;
    key.mode = m_nDisplayMode;
    key.pane = m_nComparisonPane;
    key.unit = DisplayUnit();
    // The offset and the centre frequency go into the shown values, so a change in either one
    // rereads the points.
    key.offset = scan->m_LevelOffset;
    key.frequency = scan->m_CenterFrequency;
    return key;
}

void CSpatialViewZeltp::KeepLevelPass(const LevelPassKey& key, const LevelPassState& state) {
    if (m_levelPass == nullptr) {
        // If the state cannot be allocated, no key is stored. FreeSubCells has already dropped the
        // old key, so the next rebuild does a full pass.
        m_levelPass.reset(new (std::nothrow) LevelPassState());
        if (m_levelPass == nullptr) {
            return; // the next rebuild reads the points again
        }
    }
    *m_levelPass = state;
    // The records the pass read, which a replacement may have changed since the key was made.
    m_levelPassKey = key;
    // The origin comes from the state, read when the pass read the records, rather than the one
    // read when the key was made.
    m_levelPassKey->origin = state.origin;
}

// Infinities mean "nothing seen yet". FinishLevelPass tests the highest values against -infinity
// to find cells and ranges without points.
CSpatialViewZeltp::LevelPassState::LevelPassState()
    : lowestMeasured(std::numeric_limits<float>::infinity()),
      highestMeasured(-std::numeric_limits<float>::infinity()) {
    rawHighest.fill(-std::numeric_limits<float>::infinity());
    highest.fill(-std::numeric_limits<float>::infinity());
}

bool CSpatialViewZeltp::TakeLevelPoints(CSpatialScanData& scan, int32_t n, int unit, LevelPassState& state) {
    const bool asTheyAre = ShowsDifferences();
    // The compensation flag goes by reference. TakeLevelPointRange clears it when a corrected
    // value cannot be had, after which later points are taken as stored, and the final flag is
    // what the pass records.
    bool compensate = WantsLevelCompensation() && MapLevelsCompensated(scan, true);
    state.origin = scan.GetRecordsOrigin();
    state.points = scan.m_ZeltRecords.size();
    // The full pass goes over every record, with added set to false, so no cell is marked as
    // touched.
    if (!TakeLevelPointRange<false>(scan, state, 0, state.points, n, unit, compensate)) {
        // On failure the points counted so far are kept as the received count.
        m_nReceivedPoints = state.received;
        return false; // the rebuild gives up
    }
    // The sub-cells in the values the map shows, each keeping the value as stored for the points
    // still to come.
    const size_t subCount = static_cast<size_t>(m_nShownDivision) * static_cast<size_t>(m_nShownDivision);
    // During the pass a sub-cell's m_Amplitude held the stored value, which Outweighs compared.
    // Here the stored value moves to m_Frequency, for weighing added points later, and m_Amplitude
    // becomes the shown value.
    const float offset = scan.m_LevelOffset;
    for (std::unique_ptr<_SubCellValue[]>& cells : m_subCells) {
        _SubCellValue* subCells = cells.get();
        if (subCells == nullptr) {
            continue;
        }
        for (size_t k = 0; k < subCount; ++k) {
            _SubCellValue& sub = subCells[k];
            if (sub.m_Reached != 0) {
                sub.m_Frequency = sub.m_Amplitude;
                sub.m_Amplitude =
                    asTheyAre ? sub.m_Amplitude : ConvertAmplitudeToUnit(sub.m_Amplitude, unit) + offset;
            }
        }
    }
    // The flag as it ended the pass, which may be false even though compensation was wanted at the
    // start.
    state.compensated = compensate ? 1 : 0;
    FinishLevelPass(scan, state, unit);
    return true;
}

// Fails when the records were replaced (a different origin) or got fewer. Equal counts take
// nothing, but FinishLevelPass still rebuilds the cells from the kept state.
bool CSpatialViewZeltp::TakeAddedLevelPoints(CSpatialScanData& scan, int32_t n, int unit) {
    // Taken into the kept pass in place: where this fails part-way, a full pass starts from nothing.
    LevelPassState& state = *m_levelPass;
    {
        const CriticalSectionGuard guard(m_pMediator->GetFirstCriticalSection());
        const size_t points = scan.m_ZeltRecords.size();
        if (scan.GetRecordsOrigin() != state.origin || points < state.points) {
            return false;
        }
        if (points > state.points) {
            bool compensate = false; // a kept pass is one without compensation
            // Compensation stays off: a pass is only kept when no compensation is wanted.
            if (!TakeLevelPointRange<true>(scan, state, state.points, points, n, unit, compensate)) {
                return false;
            }
            // The count moves on only after the points were taken. After a failure the caller runs
            // a full pass with a fresh state, so a part-updated state is never kept.
            state.points = points;
            // The sub-cells' values changed: their colours and the table go again.
            m_bColourGridValid = false;
            // A new generation makes the colour mapping and the level table both miss their keys.
            ++m_nLevelDataGeneration;
        }
    }
    FinishLevelPass(scan, state, unit);
    return true;
}

// For each record in [from, to): points outside the grid or the level are skipped, then the cell's
// raw highest, corrected highest and the measured range are updated, and a sub-cell is filled only
// inside the window. Returns false only when a sub-cell array cannot be allocated.
template <bool added>
bool CSpatialViewZeltp::TakeLevelPointRange(CSpatialScanData& scan, LevelPassState& state, size_t from,
                                            size_t to, int32_t n, int unit, bool& compensate) {
    const bool asTheyAre = ShowsDifferences();
    const float offset = scan.m_LevelOffset;
    const auto shift = static_cast<uint32_t>(m_nShownShift);
    const auto side = static_cast<size_t>(m_nShownDivision);
    const auto fine = static_cast<uint32_t>(n);
    const std::array<int32_t, 4> window = m_subCellWindow;
    const CZeltSpatialRecord* records = scan.m_ZeltRecords.data();
    for (size_t i = from; i < to; ++i) {
        const CZeltSpatialRecord& point = records[i];
        // Row and column are read as signed 16-bit values, so stored values above 32767 turn
        // negative and are skipped as outside the grid.
        const int32_t row = static_cast<int16_t>(point.m_Row);
        const int32_t column = static_cast<int16_t>(point.m_Column);
        if (row < 0 || row >= m_nRowCount || column < 0 || column >= m_nColumnCount ||
            point.m_SubRow >= fine || point.m_SubColumn >= fine) {
            continue;
        }
        ++state.received;
        const size_t index = CellIndex(row, column);
        if constexpr (added) {
            // Only added points mark their cell, and RepaintTouchedQuads repaints just those
            // cells.
            m_touchedCells[index] = 1;
        }
        // A value that is not a number gives its position no value, as -10000.0 does.
        const bool measured = point.m_Value != kNoPoint && std::isfinite(point.m_Value);
        const float stored = std::isfinite(point.m_Value) ? point.m_Value : kNoPoint;
        // The raw highest keeps the value before compensation, and the marker is made from it.
        state.rawHighest[index] = std::max(state.rawHighest[index], stored);
        float value = stored;
        if (compensate) {
            int32_t corrected = 0;
            // A cell whose corrected value cannot be had turns compensation off for every point
            // after it in this pass, including later added passes, since the flag comes back by
            // reference.
            if (scan.GetCompensatedCellValue(SaturateInt(stored), static_cast<uint16_t>(row),
                                             static_cast<uint16_t>(column), corrected)) {
                value = static_cast<float>(corrected);
            } else {
                compensate = false;
            }
        }
        // The corrected highest is what the cell shows, once FinishLevelPass has converted it.
        state.highest[index] = std::max(state.highest[index], value);
        if (measured) {
            state.lowestMeasured = std::min(state.lowestMeasured, value);
            state.highestMeasured = std::max(state.highestMeasured, value);
        }
        // This test comes after the cell-level figures, so cells outside the window still get
        // their colour and still count in the range.
        if (row < window[0] || row > window[1] || column < window[2] || column > window[3]) {
            continue; // no sub-cells kept outside the shown window and its ring
        }
        _SubCellValue* subCells =
            m_subCells[index] != nullptr ? m_subCells[index].get() : SubCellsOf(row, column);
        if (subCells == nullptr) {
            return false;
        }
        // For example, with a shift of 2 and a side of 16, sub-row 37 and sub-column 6 give index
        // 9 * 16 + 1 = 145.
        _SubCellValue& sub = subCells[(point.m_SubRow >> shift) * side + (point.m_SubColumn >> shift)];
        if constexpr (added) {
            // Weighed as TakeIntoSubCell weighs them in a full pass, against the value as stored.
            if (shift != 0 && !Outweighs(sub, value, sub.m_Frequency, measured)) {
                continue;
            }
            // Both forms are written at once: the stored one for weighing the next points, the
            // shown one for the colours.
            sub.m_Frequency = value;
            sub.m_Amplitude = asTheyAre ? value : ConvertAmplitudeToUnit(value, unit) + offset;
            if (measured) {
                sub.m_HasValue = 1;
            }
            sub.m_Reached = 1;
            sub.m_FineRow = static_cast<uint8_t>(point.m_SubRow);
            sub.m_FineColumn = static_cast<uint8_t>(point.m_SubColumn);
        } else {
            // The frequency of 0 is a placeholder. TakeLevelPoints then writes the stored value
            // over it.
            TakeIntoSubCell(sub, value, 0.0F, measured, point.m_SubRow, point.m_SubColumn);
        }
    }
    return true;
}

// Rebuilds every cell and the range from the kept state. Unit conversion keeps the order of
// values, so only the extremes and the per-cell highest need converting.
void CSpatialViewZeltp::FinishLevelPass(const CSpatialScanData& scan, const LevelPassState& state, int unit) {
    const bool asTheyAre = ShowsDifferences();
    const float offset = scan.m_LevelOffset;
    // A value as the map shows it. The unit's conversion and the offset keep the order of values, so
    // the pass over the points keeps the values as stored (corrected) and only what it kept, the
    // highest and lowest and the shown sub-cells, is converted afterwards.
    auto shownValue = [&](float value) {
        return asTheyAre ? value : ConvertAmplitudeToUnit(value, unit) + offset;
    };
    constexpr float kNone = -std::numeric_limits<float>::infinity();
    // The cells are cleared first, so a cell that lost its points reads as without data.
    ClearLevelCells();
    m_nReceivedPoints = state.received;
    // A highest measured value still at -infinity means no measured point came in, and the range
    // keeps its starting ends.
    if (state.highestMeasured != kNone) {
        m_fMeasuredMin = std::min(m_fMeasuredMin, shownValue(state.lowestMeasured));
        m_fMeasuredMax = std::max(m_fMeasuredMax, shownValue(state.highestMeasured));
    }
    for (int32_t row = 0; row < std::min(m_nRowCount, kGridRows); ++row) {
        for (int32_t column = 0; column < std::min(m_nColumnCount, kGridColumns); ++column) {
            const size_t index = CellIndex(row, column);
            // A raw highest of -infinity means no point at all. A cell with only unmeasured points
            // still gets data, with a raw highest of -10000.
            if (state.rawHighest[index] == kNone) {
                continue;
            }
            CSpatialCell& cell = m_cells[index];
            cell.m_HasData = 1;
            cell.m_Frequency = scan.m_CenterFrequency;
            // The shown amplitude never goes below the "no value" level, even when a conversion
            // would take it lower.
            cell.m_Amplitude = std::max(kNoPoint, shownValue(state.highest[index]));
            // The raw highest is saturated to an int, floored at kNoRaw, then turned into a marker
            // that never equals "no data".
            cell.m_Marker = RawMarker(std::max(kNoRaw, SaturateInt(state.rawHighest[index])));
            m_nDataFirstRow = std::min(m_nDataFirstRow, row);
            m_nDataFirstColumn = std::min(m_nDataFirstColumn, column);
            m_nDataLastRow = std::max(m_nDataLastRow, row);
            m_nDataLastColumn = std::max(m_nDataLastColumn, column);
        }
    }
    KeepCompensationDecision(state.compensated != 0);
}

// Builds the map from spectral components instead of level points, reading every component each
// time with no kept pass. Each component's peak amplitude goes into its cell and its shown
// sub-cell.
void CSpatialViewZeltp::TakeComponents(CSpectralSpatialScanData& data, int32_t n, int unit) {
    const QSpatialDisplayOptions* preferences = PreferenceOptions();
    bool compensate = MapLevelsCompensated(data, preferences != nullptr && preferences->IsCompensation());
    // The number of components a finished scan would hold: probes that are on, times n * n
    // sub-positions. For example, 100 probes at level 2 (n = 4) give 1600. Fewer received means
    // sub-cells are still to come.
    const int64_t expected = static_cast<int64_t>(data.m_ProbeScanPattern.GetProbeOnCount()) * n * n;
    // With the frequency list shown, the peak is looked for only inside the selected markers'
    // index ranges.
    const bool linked = m_bListShown != 0;
    std::vector<_FrequencyMarkerPoint> markers;
    if (linked) {
        markers = m_frequencyList.GetFrequencies();
    }
    // The largest raw peak per cell, from which the markers are made after the walk.
    std::array<int32_t, static_cast<size_t>(kGridRows * kGridColumns)> raw{};
    raw.fill(kNoRaw);
    CriticalSection& section = m_pMediator->GetSecondCriticalSection();
    // The count is read once, so components added during the walk wait for the next build.
    const size_t count = data.CountUnits(section);
    bool anyCounted = false;
    // One component at a time: the scan worker adds components meanwhile.
    const bool walked =
        data.VisitUnits(section, count, [&](size_t /*index*/, const _SpectralSpatialScanDataUnit& component) {
            // Components beyond the grid, or with a sub position at or past n, are skipped and not
            // counted as received.
            const int32_t row = component.m_Row;
            const int32_t column = component.m_Column;
            const uint16_t subRow = component.m_Words[2];
            const uint16_t subColumn = component.m_Words[3];
            if (row >= m_nRowCount || column >= m_nColumnCount || subRow >= n || subColumn >= n) {
                return true;
            }
            const std::vector<float>& amplitudes = component.m_ZeltAmplitudes;
            const auto points = static_cast<int64_t>(amplitudes.size());
            float peak = kNoPoint;
            int64_t peakIndex = -1;
            // Indices are clipped to the component's amplitudes, and non-finite values are
            // skipped. The strict comparison keeps the first of equal peaks, and since the peak
            // starts at kNoPoint, values at or below it never count.
            auto consider = [&](int64_t first, int64_t last) {
                for (int64_t k = std::max<int64_t>(first, 0); k <= std::min(last, points - 1); ++k) {
                    const float value = amplitudes[static_cast<size_t>(k)];
                    if (std::isfinite(value) && value > peak) {
                        peak = value;
                        peakIndex = k;
                    }
                }
            };
            if (linked) {
                for (const _FrequencyMarkerPoint& marker : markers) {
                    // Markers that are not selected add nothing.
                    if (marker.m_Selected != 0) {
                        // Clipped to the component: a marker past its end adds nothing.
                        consider(marker.m_FirstIndex,
                                 marker.m_LastIndex == -1 ? marker.m_FirstIndex : marker.m_LastIndex);
                    }
                }
            } else {
                consider(0, points - 1);
            }
            // Every component within range counts as received, whether a peak was found or not.
            ++m_nReceivedPoints;
            const size_t index = CellIndex(row, column);
            CSpatialCell& cell = m_cells[index];
            cell.m_HasData = 1;
            m_nDataFirstRow = std::min(m_nDataFirstRow, row);
            m_nDataFirstColumn = std::min(m_nDataFirstColumn, column);
            m_nDataLastRow = std::max(m_nDataLastRow, row);
            m_nDataLastColumn = std::max(m_nDataLastColumn, column);
            _SubCellValue* subCells = nullptr;
            // The arrays are allocated before the peak check, so a cell with data inside the
            // window has its sub-cells even when no amplitude counted. If allocation fails, the
            // walk stops and RebuildLevels reports it.
            if (KeepsSubCells(row, column)) {
                subCells = SubCellsOf(row, column);
                if (subCells == nullptr) {
                    return false; // the rebuild gives up
                }
            }
            // The cell keeps data but its amplitude stays at the "no value" level from
            // ClearLevelCells.
            if (peakIndex < 0) {
                return true; // no amplitude counted: the sub-cell stays without value
            }
            anyCounted = true;
            const float frequency = data.GetFrequency(static_cast<int32_t>(peakIndex));
            // Compensation is applied to the peak for the shown value only. The raw table below
            // keeps the uncompensated peak.
            const float value = CompensatedPeak(data, peak, component.m_Row, component.m_Column, compensate);
            const float a = ConvertAmplitudeToUnit(value, unit) + data.m_LevelOffset;
            raw[index] = std::max(raw[index], SaturateInt(peak));
            // The cell shows its highest converted peak, with that peak's frequency.
            if (a > cell.m_Amplitude) {
                cell.m_Amplitude = a;
                cell.m_Frequency = frequency;
            }
            m_fMeasuredMin = std::min(m_fMeasuredMin, a);
            m_fMeasuredMax = std::max(m_fMeasuredMax, a);
            if (subCells != nullptr) {
                const auto shift = static_cast<uint32_t>(m_nShownShift);
                // Components always count as measured, so a later component with a lower peak does
                // not replace a higher one in a shared sub-cell.
                TakeIntoSubCell(
                    subCells[static_cast<size_t>(subRow >> shift) * static_cast<size_t>(m_nShownDivision) +
                             (subColumn >> shift)],
                    a, frequency, true, subRow, subColumn);
            }
            return true;
        });
    // A stopped walk returns before the markers and the compensation decision are set.
    if (!walked) {
        return; // the rebuild gives up
    }
    if (!anyCounted) {
        // The start value converted: the range rule then keeps its "no data" range.
        m_fMeasuredMax = ConvertAmplitudeToUnit(kStartMaximum, unit);
        m_fMeasuredMin = m_fMeasuredMax;
    }
    // Only cells with data get a marker. The others keep "no data" from ClearLevelCells.
    for (size_t i = 0; i < m_cells.size(); ++i) {
        if (m_cells[i].m_HasData != 0) {
            m_cells[i].m_Marker = RawMarker(raw[i]);
        }
    }
    if (m_nReceivedPoints < expected && m_nDataLastRow >= 0) {
        // The sub-cells still to come show the minimum.
        const size_t subCount = static_cast<size_t>(m_nShownDivision) * static_cast<size_t>(m_nShownDivision);
        // The sub-cells without a value inside the data box take the measured minimum, which
        // colours them at the bottom of the scale.
        for (int32_t r = m_nDataFirstRow; r <= m_nDataLastRow; ++r) {
            for (int32_t c = m_nDataFirstColumn; c <= m_nDataLastColumn; ++c) {
                _SubCellValue* subCells = m_subCells[CellIndex(r, c)].get();
                if (m_cells[CellIndex(r, c)].m_HasData == 0 || subCells == nullptr) {
                    continue;
                }
                for (size_t k = 0; k < subCount; ++k) {
                    if (subCells[k].m_HasValue == 0) {
                        subCells[k].m_Amplitude = m_fMeasuredMin;
                    }
                }
            }
        }
    }
    // A scan counts as complete only when it has a non-zero cell count and that many components
    // were seen.
    if (data.m_CellCount != 0 && count == data.m_CellCount) {
        // The scan is complete: the next build starts the composite spectra again.
        QCompositeSpectra::Drop(data, section);
    }
    KeepCompensationDecision(compensate);
}

// --- Colours ---

void CSpatialViewZeltp::MapLevelColours(float bottom, float top) {
    // The base colour mapping runs first, then the sub-cells get their own indices into the
    // heat-map palette.
    MapColours(bottom, top);
    const QColourPalette* palette = HeatMapPalette(m_pMediator);
    const int32_t last = palette != nullptr ? palette->GetLastColourIndex() : 0;
    // The cut-off raises the bottom of the scale by a percentage of the range, and the scale
    // spreads what is left over the palette. For example, a bottom of -100, a top of 0, a cut-off
    // of 20 and a last index of 255 give lower = -80 and scale = 255 / 80.1, about 3.18, so a
    // sub-cell at -40 gets index 127. The 0.1 keeps the scale finite when top equals lower.
    const float lower = bottom + (top - bottom) * static_cast<float>(m_nCutOff) / 100.0F;
    const float scale = static_cast<float>(last) / ((top - lower) + 0.1F);
    // Indices stop one below the last colour.
    const float highest = static_cast<float>(std::max(last - 1, 0));
    // The sub-cells' indices stay while their values and the scale do: a repaint that changed neither
    // leaves them.
    const ColourMappingKey key{
        m_nLevelDataGeneration, m_nShownDivision, m_subCellWindow, lower, scale, highest};
    // Values and scale unchanged with a valid grid: the indices from the last mapping still hold.
    if (m_bColourGridValid && m_colourMappingKey == key) {
        return;
    }
    m_colourMappingKey = key;
    const auto side = static_cast<size_t>(m_nShownDivision);
    const size_t subCount = side * side;
    // The indices also go into one grid in the order the map is painted, row by row across the
    // cells: the painting then reads them in a sweep instead of from a cell's array at each step.
    const std::array<int32_t, 4>& window = m_subCellWindow;
    // The grid covers the window's cells at side sub-cells each way. For example, a window of 4 by
    // 3 cells with a side of 8 gives 32 rows of 24 indices, and 24 is the stride.
    const auto gridRows = static_cast<size_t>(std::max(window[1] - window[0] + 1, 0)) * side;
    const auto gridColumns = static_cast<size_t>(std::max(window[3] - window[2] + 1, 0)) * side;
    m_levelColourGrid.assign(gridRows * gridColumns, 0);
    m_nColourGridStride = static_cast<int32_t>(gridColumns);
    for (size_t i = 0; i < m_cells.size(); ++i) {
        _SubCellValue* subCells = m_subCells[i].get();
        if (m_cells[i].m_HasData == 0 || subCells == nullptr) {
            continue;
        }
        // A cell's index runs row by row across the fixed grid's columns.
        const auto row = static_cast<int32_t>(i) / kGridColumns;
        const auto column = static_cast<int32_t>(i) % kGridColumns;
        const bool inGrid =
            row >= window[0] && row <= window[1] && column >= window[2] && column <= window[3];
        // Points at the top-left of the cell's block of side by side indices inside the grid.
        int16_t* gridCell =
            inGrid ? &m_levelColourGrid[static_cast<size_t>(row - window[0]) * side * gridColumns +
                                        static_cast<size_t>(column - window[2]) * side]
                   : nullptr;
        for (size_t k = 0; k < subCount; ++k) {
            float index = (subCells[k].m_Amplitude - lower) * scale;
            // NaN gives index 0. Everything else is clamped into the palette's range.
            index = std::isnan(index) ? 0.0F : std::clamp(index, 0.0F, highest);
            subCells[k].m_ColourIndex = static_cast<int16_t>(index);
        }
        if (gridCell != nullptr) {
            for (size_t subRow = 0; subRow < side; ++subRow) {
                const _SubCellValue* from = subCells + subRow * side;
                int16_t* to = gridCell + subRow * gridColumns;
                for (size_t subColumn = 0; subColumn < side; ++subColumn) {
                    to[subColumn] = from[subColumn].m_ColourIndex;
                }
            }
        }
    }
    m_bColourGridValid = true;
}

// Fine rows count from the window's first fine row. For example, window rows 2 to 5 with a side of
// 4 hold fine rows 8 to 23. Returns null outside them, or before the grid is valid.
const int16_t* CSpatialViewZeltp::ColourGridRow(int32_t fineRow) const {
    const int32_t side = m_nShownDivision;
    const int32_t first = m_subCellWindow[0] * side;
    const int32_t last = (m_subCellWindow[1] + 1) * side;
    if (!m_bColourGridValid || fineRow < first || fineRow >= last || m_nColourGridStride < 1) {
        return nullptr;
    }
    return m_levelColourGrid.data() +
           static_cast<size_t>(fineRow - first) * static_cast<size_t>(m_nColourGridStride);
}

int32_t CSpatialViewZeltp::RecordColourIndex(const _LevelCell& record, const int16_t* gridRow,
                                             int32_t fineColumn) const {
    // A record in a cell without data always takes index 0.
    if (record.m_CellHasData == 0) {
        return 0;
    }
    const int32_t first = m_subCellWindow[2] * m_nShownDivision;
    // The grid is used when it holds the fine column. Otherwise the index comes from the cell's
    // own array, and a cell without sub-cells gives 0.
    if (gridRow != nullptr && fineColumn >= first && fineColumn - first < m_nColourGridStride) {
        return gridRow[fineColumn - first];
    }
    const _SubCellValue* subCells = m_subCells[CellIndex(record.m_Row, record.m_Column)].get();
    return subCells != nullptr
               ? subCells[record.m_SubRow * m_nShownDivision + record.m_SubColumn].m_ColourIndex
               : 0;
}

// --- The map ---

void CSpatialViewZeltp::DrawMap(QImage* target, int32_t compose) {
    if (m_pScanData == nullptr) {
        return;
    }
    // Scans that are not multi-level go to the base map with a single sub-cell. Their level data
    // is dropped only when a rebuild was asked for.
    if (!IsMultiLevel()) {
        if (m_bRebuild != 0) {
            FreeSubCells();
            ForgetLevelCells();
            m_nReceivedPoints = 0;
        }
        m_nSubRows = 1;
        m_nSubColumns = 1;
        // A shown level of -1 means no multi-level map is on screen.
        m_nShownLevel = -1;
        CSpatialView::DrawMap(target, compose);
        return;
    }
    // Draws into the given target, or into the view image when none is given.
    QImage& out = target != nullptr ? *target : m_viewImage;
    if (out.isNull()) {
        return;
    }
    const bool spatial = m_nDisplayMode == kModeSpatial || m_nDisplayMode == kModeComparison ||
                         m_nDisplayMode == kModeBlindSpot;
    const bool components = m_nDisplayMode == kModeSpectralSpatial ||
                            m_nDisplayMode == kModeLinkedSpectralSpatial || m_nDisplayMode == kModeHandHeld;
    // The scan's type must match the mode: points for the spatial modes, components for the
    // spectral ones. Any other pair draws nothing.
    if (!(spatial && dynamic_cast<CSpatialScanData*>(m_pScanData) != nullptr) &&
        !(components && dynamic_cast<CSpectralSpatialScanData*>(m_pScanData) != nullptr)) {
        return;
    }
    const int32_t level = static_cast<int8_t>(m_pScanData->m_ZeltLevel);
    const int32_t n = SubDivision(level);
    m_nShownLevel = level;
    // The sub-cells kept follow what is shown: a zoom or a new size that changes them rebuilds.
    const int32_t shown = ShownDivision(n, m_fCellSize);
    // A rebuild follows a request, a new shown division after a resize or zoom, or a moved
    // sub-cell window.
    if (m_bRebuild != 0 || shown != m_nShownDivision || SubCellWindow() != m_subCellWindow) {
        RebuildLevels(n, shown);
    }
    float bottom = 0.0F;
    float top = 0.0F;
    // The range is resolved from the measured ends before the colours are mapped, so the 3D view
    // also gets up-to-date indices.
    ResolveAmplitudeRange(m_fMeasuredMin, m_fMeasuredMax, bottom, top);
    MapLevelColours(bottom, top);
    // With the 3D view shown, the 2D map is not painted here. The 3D view is asked to redraw
    // instead.
    if (m_b3DShown != 0) {
        if (m_p3DView != nullptr) {
            m_p3DView->GetMessageTarget().Post(C3DSpatialView::kRedrawMessage);
        }
        return;
    }
    m_drawnTexts.clear();
    PrepareBackBuffer();
    const QSpatialDisplayOptions* options = NodeOptions();
    // Interpolated painting needs 32-bit pixels. Without them a message is shown in place of the
    // map.
    if (options != nullptr && options->Interpolates() && m_nBytesPerPixel != 4) {
        DrawNoDataScreen(out, kInterpolationText);
        return;
    }
    if (!BuildHeatMapBitmap(false, m_backBuffer, m_nMapOriginX, m_nMapOriginY, level, m_fCellSize,
                            m_nZoomFirstRow, m_nZoomLastRow, m_nZoomFirstColumn, m_nZoomLastColumn)) {
        // A failed build drops the table, so hovers and clicks find nothing instead of stale
        // records.
        ForgetLevelCells();
    }
    DrawSelectionMarks(n);
    FinishMapDrawing(out);
}

void CSpatialViewZeltp::DrawSelectionMarks(int32_t n) {
    // Only the component modes draw selection marks, and only over a built table.
    if (n == 0 || m_pLevelCells == nullptr ||
        (m_nDisplayMode != kModeSpectralSpatial && m_nDisplayMode != kModeLinkedSpectralSpatial &&
         m_nDisplayMode != kModeHandHeld)) {
        return;
    }
    const std::vector<CScanPoint>* list = SelectedCellList();
    if (list == nullptr) {
        return;
    }
    // The scan's point flag switches the marks from crosses to circles.
    const bool exclude = m_pScanData->m_PointFlag != 0;
    QPainter painter(&m_backBuffer);
    // NotDestination inverts the pixels under the mark, so it shows against every colour.
    painter.setCompositionMode(QPainter::RasterOp_NotDestination);
    painter.setPen(QPen(Qt::white, 1));
    painter.setBrush(Qt::NoBrush);
    const int32_t shown = m_nShownDivision;
    const int32_t shift = m_nShownShift;
    // A fine position at the scan's level as a position on the grid of shown sub-cells.
    auto shownPosition = [&](int64_t finePosition) {
        // Maps a fine position at the scan's level onto the shown grid. For example, with n = 16,
        // shown = 4 and a shift of 2, fine position 37 is cell 2, sub 5, giving 2 * 4 + (5 >> 2) =
        // 9.
        return finePosition / n * shown + ((finePosition % n) >> shift);
    };
    for (const CScanPoint& point : *list) {
        // The pair is a fine position: the table's record there, when the table holds it.
        if (point.m_X < 0 || point.m_Y < 0) {
            continue;
        }
        // m_X is taken as the fine row and m_Y as the fine column, the order SelectCellAt stores
        // them in.
        const int64_t r = shownPosition(point.m_X) - m_nLevelTop;
        const int64_t c = shownPosition(point.m_Y) - m_nLevelLeft;
        // Points outside the table, which is cut to the data box, get no mark.
        if (r < 0 || r >= m_nLevelRows || c < 0 || c >= m_nLevelColumns) {
            continue;
        }
        const _LevelCell& record = m_pLevelCells[static_cast<size_t>(r * m_nLevelColumns + c)];
        if (record.m_CellHasData == 0) {
            continue;
        }
        const CSpatialCell& cell = GetCell(record.m_Row, record.m_Column);
        // The mark is sized by the cell's bitmap rectangle and placed from its map rectangle, one
        // shown sub-cell wide and high.
        const float w =
            static_cast<float>(cell.m_BitmapRect.right - cell.m_BitmapRect.left) / static_cast<float>(shown);
        const float h =
            static_cast<float>(cell.m_BitmapRect.bottom - cell.m_BitmapRect.top) / static_cast<float>(shown);
        const float leftF =
            static_cast<float>(cell.m_MapRect.left) + static_cast<float>(record.m_SubColumn) * w;
        const float topF = static_cast<float>(cell.m_MapRect.top) + static_cast<float>(record.m_SubRow) * h;
        const int32_t left = SaturateInt(leftF);
        const int32_t top = SaturateInt(topF);
        const int32_t right = SaturateInt(leftF + w);
        const int32_t bottom = SaturateInt(topF + h);
        // A cross runs corner to corner, inset by one pixel on the right and bottom.
        if (!exclude) {
            painter.drawLine(left, top, right - 1, bottom - 1);
            painter.drawLine(right - 1, top, left, bottom - 1);
        } else {
            painter.drawEllipse(QRect(left, top, right - left - 1, bottom - top - 1));
        }
    }
}

// --- The bitmap ---

bool CSpatialViewZeltp::BuildHeatMapBitmap(bool print, QImage& target, int32_t x, int32_t y, int32_t level,
                                           float cellSize, int32_t firstRow, int32_t lastRow,
                                           int32_t firstColumn, int32_t lastColumn) {
    // No points received: nothing to paint, and the caller drops the table.
    if (m_nReceivedPoints == 0) {
        return false;
    }
    // The table and the painting go by the shown sub-cells.
    const int32_t n = SubDivision(level) == 0 ? 0 : m_nShownDivision;
    // The negated comparison also rejects a NaN cell size, and the window must lie inside both the
    // scan's grid and the fixed grid.
    if (n == 0 || !(cellSize > 0.0F) || !std::isfinite(cellSize) || firstRow < 0 || firstColumn < 0 ||
        lastRow < firstRow || lastColumn < firstColumn || lastRow >= std::min(m_nRowCount, kGridRows) ||
        lastColumn >= std::min(m_nColumnCount, kGridColumns)) {
        return false;
    }
    const int32_t columns = lastColumn - firstColumn + 1;
    const int32_t rows = lastRow - firstRow + 1;
    // The image is one cell wider on each side than the window, leaving room for the interpolation
    // ring. The copy at the end skips the leading cell.
    const int32_t width = SaturateInt(static_cast<double>(columns + 2) * cellSize);
    const int32_t height = SaturateInt(static_cast<double>(rows + 2) * cellSize);
    if (width < 1 || height < 1) {
        return false;
    }
    // A new image is made only when the cell size or the cell count changes. Its new cache key
    // then makes the paint key miss.
    if (cellSize != m_fHeatMapCellSize || (columns + 2) * (rows + 2) != m_nHeatMapCells ||
        m_heatMap.isNull()) {
        m_heatMap = QImage(width, height, QImage::Format_RGB32);
        m_fHeatMapCellSize = cellSize;
        m_nHeatMapCells = (columns + 2) * (rows + 2);
        ++m_nBitmapBuildCount;
    }
    if (m_heatMap.isNull()) {
        return false;
    }
    const QSpatialDisplayOptions* options = NodeOptions();
    const bool interpolate = options != nullptr && options->Interpolates();
    const QColourPalette* palette = HeatMapPalette(m_pMediator);

    // The window, one cell wider all round where the grid goes on when interpolating.
    int32_t r0 = firstRow;
    int32_t r1 = lastRow;
    int32_t c0 = firstColumn;
    int32_t c1 = lastColumn;
    // The ring is added only where the grid goes on, so a window at an edge keeps that edge.
    if (interpolate) {
        r0 = r0 > 0 ? r0 - 1 : r0;
        c0 = c0 > 0 ? c0 - 1 : c0;
        r1 = r1 < m_nRowCount - 1 ? r1 + 1 : r1;
        c1 = c1 < m_nColumnCount - 1 ? c1 + 1 : c1;
    }
    const CCellRect origin = GetCell(r0, c0).m_BitmapRect;
    // The sub-cell width comes from the first cell's bitmap rectangle, and the height is taken
    // equal to it, so sub-cells are square.
    m_fSubWidth = static_cast<float>(origin.right - origin.left) / static_cast<float>(n);
    m_fSubHeight = m_fSubWidth;

    // The fine window, cut to the data's box widened by one sub-cell up and left.
    int64_t left = static_cast<int64_t>(n) * c0;
    int64_t top = static_cast<int64_t>(n) * r0;
    int64_t right = left + static_cast<int64_t>(c1 - c0 + 1) * n;
    int64_t bottom = top + static_cast<int64_t>(r1 - r0 + 1) * n;
    // The data box reaches one cell past its last data cell. After the cut, one sub-cell is added
    // before it. For example, data columns 5 to 7 with n = 4 give 20 to 36, cut against 12 to 28
    // to give 20 to 28, and the left becomes 19.
    if (m_nDataLastRow >= 0 && m_nDataLastColumn >= 0) {
        const int64_t dataLeft = static_cast<int64_t>(n) * m_nDataFirstColumn;
        const int64_t dataTop = static_cast<int64_t>(n) * m_nDataFirstRow;
        const int64_t dataRight =
            dataLeft + static_cast<int64_t>(m_nDataLastColumn - m_nDataFirstColumn + 2) * n;
        const int64_t dataBottom = dataTop + static_cast<int64_t>(m_nDataLastRow - m_nDataFirstRow + 2) * n;
        const int64_t l = std::max(left, dataLeft);
        const int64_t t = std::max(top, dataTop);
        const int64_t r = std::min(right, dataRight);
        const int64_t b = std::min(bottom, dataBottom);
        // A window that does not meet the data box keeps its full extent.
        if (l < r && t < b) {
            left = l > 0 ? l - 1 : l;
            top = t > 0 ? t - 1 : t;
            right = r;
            bottom = b;
        }
    }
    // These four figures place the table on the fine grid. Selection marks, the colour grid
    // lookups and the touched-quad repaint all go by them.
    m_nLevelRows = static_cast<int32_t>(bottom - top);
    m_nLevelColumns = static_cast<int32_t>(right - left);
    m_nLevelTop = static_cast<int32_t>(top);
    m_nLevelLeft = static_cast<int32_t>(left);

    // The table: (level rows + 2) x (level columns + 2) records, level columns to a row.
    uint64_t count = 0;
    // The allocation holds two more rows and two more columns of records than the table uses, and
    // the product is checked for overflow first.
    if (!CheckedProduct({static_cast<uint64_t>(m_nLevelRows) + 2, static_cast<uint64_t>(m_nLevelColumns) + 2},
                        count)) {
        return false;
    }
    // The table stays while nothing it is made of changed: a rebuild after an option change or a
    // repaint of the same window paints from it at once.
    const LevelTableKey key{m_nLevelDataGeneration,
                            level,
                            n,
                            cellSize,
                            {firstRow, lastRow, firstColumn, lastColumn},
                            {m_nLevelTop, m_nLevelLeft, m_nLevelRows, m_nLevelColumns},
                            origin.left,
                            origin.top};
    // The records are rebuilt only when the key changed or the table was allocated again.
    bool kept = m_levelTableKey.has_value() && *m_levelTableKey == key;
    // A table of a different size is always allocated again and rebuilt, never kept.
    if (m_pLevelCells == nullptr || count != m_nLevelCellCount) {
        kept = false;
        m_levelTableKey.reset();
        m_pLevelCells.reset();
        m_nLevelCellCount = 0;
        m_pLevelCells.reset(new (std::nothrow) _LevelCell[count]);
        if (m_pLevelCells == nullptr) {
            AddInformationMessage(0, "The multi-level map could not be drawn: out of memory.");
            return false;
        }
        m_nLevelCellCount = count;
    }
    // The level is recorded even for a kept table. Hit tests and clicks require it to match the
    // shown level.
    m_nTableLevel = level;
    if (!kept) {
        // A record's left and right follow from its column alone, its top and bottom from its row.
        struct Span {
            uint8_t cell = 0;
            uint8_t sub = 0;
            int16_t from = 0;
            int16_t to = 0;
            int16_t centre = 0;
            uint8_t inWindow = 0;
        };
        // Splits the cell's extent into n equal parts and rounds each one. For example, a cell
        // from 100 to 120 with n = 4 and sub 2 gives a size of 5 and a start of 110. With the
        // origin at 60, it spans 50 to 55 with its centre at 52.
        auto spanOf = [n](int32_t fine, int32_t cellFrom, int32_t cellTo, int32_t originAt,
                          int32_t firstShown, int32_t lastShown) {
            const int32_t cellIndex = fine / n;
            const int32_t sub = fine % n;
            const double size = static_cast<double>(cellTo - cellFrom) / n;
            const double start = cellFrom + sub * size;
            const int64_t from = static_cast<int64_t>(SaturateInt(start)) - originAt;
            const int64_t to = static_cast<int64_t>(SaturateInt(start + size)) - originAt;
            return Span{static_cast<uint8_t>(cellIndex),
                        static_cast<uint8_t>(sub),
                        Saturate16(from),
                        Saturate16(to),
                        Saturate16((from + to) / 2),
                        static_cast<uint8_t>(cellIndex >= firstShown && cellIndex <= lastShown ? 1 : 0)};
        };
        std::vector<Span> columnSpans(static_cast<size_t>(m_nLevelColumns));
        // Column spans are taken from row 0's cells and row spans from column 0's, then combined
        // for every record.
        for (int32_t cc = 0; cc < m_nLevelColumns; ++cc) {
            const int32_t fine = m_nLevelLeft + cc;
            const CCellRect& b = GetCell(0, fine / n).m_BitmapRect;
            columnSpans[static_cast<size_t>(cc)] =
                spanOf(fine, b.left, b.right, origin.left, firstColumn, lastColumn);
        }
        for (int32_t rr = 0; rr < m_nLevelRows; ++rr) {
            const int32_t fine = m_nLevelTop + rr;
            const CCellRect& b = GetCell(fine / n, 0).m_BitmapRect;
            const Span rowSpan = spanOf(fine, b.top, b.bottom, origin.top, firstRow, lastRow);
            // Points at the start of the record row's cell row, for the data flags.
            const CSpatialCell* cells = &m_cells[CellIndex(rowSpan.cell, 0)];
            _LevelCell* line = &m_pLevelCells[static_cast<size_t>(rr) * static_cast<size_t>(m_nLevelColumns)];
            for (int32_t cc = 0; cc < m_nLevelColumns; ++cc) {
                const Span& columnSpan = columnSpans[static_cast<size_t>(cc)];
                _LevelCell& record = line[cc];
                record.m_Row = rowSpan.cell;
                record.m_Column = columnSpan.cell;
                record.m_SubRow = rowSpan.sub;
                record.m_SubColumn = columnSpan.sub;
                record.m_Left = columnSpan.from;
                record.m_Top = rowSpan.from;
                record.m_Right = columnSpan.to;
                record.m_Bottom = rowSpan.to;
                record.m_CentreX = columnSpan.centre;
                record.m_CentreY = rowSpan.centre;
                record.m_CellHasData = cells[columnSpan.cell].m_HasData;
                // In the window only when both its row and its column are.
                record.m_InWindow = rowSpan.inWindow & columnSpan.inWindow;
            }
        }
        m_levelTableKey = key;
    }
    // Interpolation paints quads between record centres, so the last row and column serve only as
    // corners and are not drawn themselves.
    m_nDrawnRows = std::max(m_nLevelRows - (interpolate ? 1 : 0), 0);
    m_nDrawnColumns = std::max(m_nLevelColumns - (interpolate ? 1 : 0), 0);
    // Sub-cell lines belong to the cell grid: they show while both the grid and the sub-grid do.
    const bool lines = !print &&
                       (options == nullptr || (options->ShowsCellLines() && options->ShowsSubGridLines())) &&
                       level > 0 && m_fSubWidth > 3.0F;
    // Sub-cell lines are left out of print, need both the grid and the sub-grid options, and need
    // sub-cells wider than 3 pixels. The colour table is built from the palette for each paint and
    // goes into the paint key.
    std::vector<QRgb> colours;
    if (palette != nullptr) {
        colours = PaletteTable(*palette, palette->GetLastColourIndex());
    }
    // The image stays as painted while the table, the colours and the way of painting do and
    // nothing else drew into it: a rebuild after an option change that moved none of them copies it.
    HeatMapPaintKey paintKey{m_levelTableKey.value_or(LevelTableKey{}),
                             m_colourMappingKey.value_or(ColourMappingKey{}),
                             interpolate,
                             lines,
                             palette != nullptr,
                             std::move(colours),
                             m_heatMap.cacheKey()};
    // Paints only when something in the key moved. An unchanged key keeps the image exactly as it
    // was.
    const bool painted =
        m_levelTableKey.has_value() && m_colourMappingKey.has_value() && m_heatMapPaintKey == paintKey;
    if (!painted) {
        // The touched-quad repaint is only for interpolated painting without lines. Every other
        // change fills the image white and paints it all.
        if (interpolate && !lines && palette != nullptr && PaintedAsBeforeButTouchedCells(paintKey)) {
            // Points came to some cells, and nothing else changed: only their quads are painted again.
            RepaintTouchedQuads(paintKey.colourTable);
        } else {
            m_heatMap.fill(Qt::white);
            if (palette != nullptr) {
                if (interpolate) {
                    PaintInterpolated(paintKey.colourTable, lines);
                } else {
                    PaintPlain(paintKey.colourTable, lines);
                }
            }
        }
        // After any paint no cell counts as touched, and the touched-quad repaint is allowed
        // again.
        m_touchedCells.fill(0);
        m_bAllTouched = false;
        // Painting alters the image and its cache key, so the key is read again before it is
        // stored.
        paintKey.image = m_heatMap.cacheKey();
        m_heatMapPaintKey = std::move(paintKey);
    }
    // Skips the ring cell that was added before the window, and copies just the window's cells.
    const int32_t sourceX = interpolate && firstColumn > 0 ? SaturateInt(cellSize) : 0;
    const int32_t sourceY = interpolate && firstRow > 0 ? SaturateInt(cellSize) : 0;
    QPainter painter(&target);
    painter.drawImage(QPoint(x, y), m_heatMap,
                      QRect(sourceX, sourceY, SaturateInt(static_cast<double>(columns) * cellSize),
                            SaturateInt(static_cast<double>(rows) * cellSize)));
    return true;
}

// True when the only change since the last paint is new points: the keys must match once the
// generation is ignored, and the table may only have grown.
bool CSpatialViewZeltp::PaintedAsBeforeButTouchedCells(const HeatMapPaintKey& now) const {
    if (m_bAllTouched || !m_heatMapPaintKey.has_value() || !m_levelTableKey.has_value() ||
        !m_colourMappingKey.has_value()) {
        return false;
    }
    const HeatMapPaintKey& was = *m_heatMapPaintKey;
    LevelTableKey table = was.table;
    // The generation always differs after added points, so it is taken from the new key before the
    // keys are compared.
    table.generation = now.table.generation;
    // The table may have grown with the data's box (top, left, rows, columns on the fine grid). It
    // reaches a sub-cell before the box and a cell after it, where no cell has data: the quads it
    // gains lie against cells without data, white as they were, or against the cells points came to.
    const std::array<int32_t, 4>& from = was.table.table;
    const std::array<int32_t, 4>& to = now.table.table;
    // The box is top, left, rows, columns. The new box must start no later and end no earlier on
    // both axes. For example, rows 19 to 29 growing to 19 to 33 pass, while a top moving to 20
    // fails.
    if (to[0] > from[0] || to[1] > from[1] || to[0] + to[2] < from[0] + from[2] ||
        to[1] + to[3] < from[1] + from[3]) {
        return false;
    }
    // With the generation and the box taken from the new key, everything else, the image's cache
    // key included, must match exactly.
    table.table = to;
    ColourMappingKey colours = was.colours;
    colours.generation = now.colours.generation;
    return table == now.table && colours == now.colours && was.interpolate == now.interpolate &&
           was.lines == now.lines && was.palette == now.palette && was.colourTable == now.colourTable &&
           was.image == now.image;
}

void CSpatialViewZeltp::DrawSubCellLines(const _LevelCell& record) {
    const QRgb grey = ColorRefToQColor(kSubCellLineColour).rgb();
    // A one-pixel grey line along the record's top edge and another down its left edge.
    FillClipped(m_heatMap, record.m_Left, record.m_Top, record.m_Right, record.m_Top + 1, grey);
    FillClipped(m_heatMap, record.m_Left, record.m_Top, record.m_Left + 1, record.m_Bottom, grey);
}

void CSpatialViewZeltp::PaintPlain(const std::vector<QRgb>& colours, bool lines) {
    // Indices past the colour table are clamped to its last colour.
    const auto last = static_cast<int32_t>(colours.size()) - 1;
    // The image's lines reached once: a fine map's sub-cells are a few pixels each.
    uchar* const bits = m_heatMap.bits();
    // Pixels are written straight into the image's bits, one scan line at a time.
    const qsizetype bytesPerLine = m_heatMap.bytesPerLine();
    const int32_t width = m_heatMap.width();
    const int32_t height = m_heatMap.height();
    // A record's left and right follow from its column, its top and bottom from its row.
    m_plainColumns.resize(static_cast<size_t>(std::max(m_nDrawnColumns, 0)));
    // Each span runs one pixel past the sub-cell width, so rounding leaves no white seams between
    // sub-cells.
    for (int32_t cc = 0; cc < m_nDrawnColumns; ++cc) {
        const _LevelCell& record = m_pLevelCells[static_cast<size_t>(cc)];
        m_plainColumns[static_cast<size_t>(cc)] = {
            std::max<int32_t>(record.m_Left, 0),
            std::min(SaturateInt(static_cast<float>(record.m_Left) + m_fSubWidth + 1.0F), width)};
    }
    // Rows share their top and bottom, taken from their first record, and their colour grid row.
    for (int32_t rr = 0; rr < m_nDrawnRows; ++rr) {
        const _LevelCell* line =
            &m_pLevelCells[static_cast<size_t>(rr) * static_cast<size_t>(m_nLevelColumns)];
        const int16_t* gridRow = ColourGridRow(m_nLevelTop + rr);
        const int32_t top = std::max<int32_t>(line[0].m_Top, 0);
        const int32_t bottom =
            std::min(SaturateInt(static_cast<float>(line[0].m_Top) + m_fSubHeight + 1.0F), height);
        for (int32_t cc = 0; cc < m_nDrawnColumns; ++cc) {
            const _LevelCell& record = line[cc];
            // Records in the ring or in cells without data stay white from the fill.
            if (record.m_InWindow == 0 || record.m_CellHasData == 0) {
                continue;
            }
            const int32_t index = RecordColourIndex(record, gridRow, m_nLevelLeft + cc);
            const QRgb colour = colours[static_cast<size_t>(std::clamp(index, 0, last))];
            const auto [left, right] = m_plainColumns[static_cast<size_t>(cc)];
            for (int32_t y = top; y < bottom; ++y) {
                auto* pixels = reinterpret_cast<QRgb*>(bits + static_cast<qsizetype>(y) * bytesPerLine);
                // Taking the larger of left and right keeps the fill from running backwards when
                // the clipped span is empty.
                std::fill(pixels + left, pixels + std::max(left, right), colour);
            }
            if (lines) {
                DrawSubCellLines(record);
            }
        }
    }
}

void CSpatialViewZeltp::PaintInterpolated(const std::vector<QRgb>& colours, bool lines) {
    // The corner indices are filled once, then every drawn quad is painted.
    FillLevelIndices();
    PaintQuads(colours, lines, 0, m_nDrawnRows - 1, 0, m_nDrawnColumns - 1);
}

void CSpatialViewZeltp::RepaintTouchedQuads(const std::vector<QRgb>& colours) {
    // Indices are refreshed for the whole table, since the new points changed them.
    FillLevelIndices();
    const QRgb white = QColor(Qt::white).rgb();
    const auto stride = static_cast<size_t>(m_nLevelColumns);
    const int32_t side = m_nShownDivision;
    for (size_t i = 0; i < m_touchedCells.size(); ++i) {
        if (m_touchedCells[i] == 0) {
            continue;
        }
        // The quads with a corner in the cell: from the one before its first row and column on.
        const auto row = static_cast<int32_t>(i) / kGridColumns;
        const auto column = static_cast<int32_t>(i) % kGridColumns;
        const int32_t top = row * side - m_nLevelTop;
        const int32_t left = column * side - m_nLevelLeft;
        // Each touched cell's quads run from the quad before its first fine row and column to its
        // last ones, cut to the drawn area. For example, with a side of 4, cell row 5 and a table
        // top of 19, the fine top is 1 and quad rows 0 to 4 are repainted.
        const int32_t firstRow = std::max(top - 1, 0);
        const int32_t lastRow = std::min(top + side - 1, m_nDrawnRows - 1);
        const int32_t firstColumn = std::max(left - 1, 0);
        const int32_t lastColumn = std::min(left + side - 1, m_nDrawnColumns - 1);
        // Nothing to repaint for a cell outside the drawn area. Otherwise the area between the
        // outer corners' centres is filled white first, since the quads leave their holes
        // unpainted.
        if (firstRow > lastRow || firstColumn > lastColumn) {
            continue;
        }
        // They tile the rectangle between their outer corners' centres, which nothing else paints.
        FillClipped(m_heatMap, m_pLevelCells[static_cast<size_t>(firstColumn)].m_CentreX,
                    m_pLevelCells[static_cast<size_t>(firstRow) * stride].m_CentreY,
                    m_pLevelCells[static_cast<size_t>(lastColumn) + 1].m_CentreX,
                    m_pLevelCells[static_cast<size_t>(lastRow + 1) * stride].m_CentreY, white);
        // Lines are never drawn here: this repaint only runs when lines are off.
        PaintQuads(colours, false, firstRow, lastRow, firstColumn, lastColumn);
    }
}

void CSpatialViewZeltp::FillLevelIndices() {
    // The table's rows are m_nLevelColumns records apart.
    const auto stride = static_cast<size_t>(m_nLevelColumns);
    // Each record is a corner of up to four quads: its colour index is looked up once.
    const size_t records = static_cast<size_t>(m_nLevelRows) * stride;
    m_levelIndices.resize(records);
    for (int32_t rr = 0; rr < m_nLevelRows; ++rr) {
        const int16_t* gridRow = ColourGridRow(m_nLevelTop + rr);
        const size_t at = static_cast<size_t>(rr) * stride;
        // The table's first fine column, counted from the grid's first column.
        const int32_t gridLeft = m_nLevelLeft - m_subCellWindow[2] * m_nShownDivision;
        // When the grid covers the whole row, its indices are copied in one go. Otherwise each
        // record is looked up, which still reads the grid where it can.
        if (gridRow != nullptr && gridLeft >= 0 && gridLeft + m_nLevelColumns <= m_nColourGridStride) {
            // The grid holds the row, with 0 where a cell has no data.
            std::copy(gridRow + gridLeft, gridRow + gridLeft + m_nLevelColumns,
                      m_levelIndices.begin() + static_cast<std::ptrdiff_t>(at));
            continue;
        }
        for (int32_t cc = 0; cc < m_nLevelColumns; ++cc) {
            m_levelIndices[at + static_cast<size_t>(cc)] =
                RecordColourIndex(m_pLevelCells[at + static_cast<size_t>(cc)], gridRow, m_nLevelLeft + cc);
        }
    }
}

// Each quad has the records at (rr, cc), (rr, cc + 1), (rr + 1, cc) and (rr + 1, cc + 1) as
// corners and spans their centres. Its colour index is interpolated bilinearly between them. Quads
// whose corners all lack data are left white.
void CSpatialViewZeltp::PaintQuads(const std::vector<QRgb>& colours, bool lines, int32_t firstRow,
                                   int32_t lastRow, int32_t firstColumn, int32_t lastColumn) {
    const QRgb grey = ColorRefToQColor(kSubCellLineColour).rgb();
    const auto stride = static_cast<size_t>(m_nLevelColumns);
    // The largest index a span may give, the last colour in the table.
    const float highest = static_cast<float>(std::max(static_cast<int32_t>(colours.size()) - 1, 0));
    const QRgb* table = colours.data();
    uchar* const bits = m_heatMap.bits();
    const qsizetype bytesPerLine = m_heatMap.bytesPerLine();
    const int32_t imageWidth = m_heatMap.width();
    const int32_t imageHeight = m_heatMap.height();
    std::vector<CCellRect> holes;
    for (int32_t rr = firstRow; rr <= lastRow; ++rr) {
        for (int32_t cc = firstColumn; cc <= lastColumn; ++cc) {
            const size_t at = static_cast<size_t>(rr) * stride + static_cast<size_t>(cc);
            const size_t ats[4] = {at, at + 1, at + stride, at + stride + 1};
            const _LevelCell* quad[4] = {&m_pLevelCells[ats[0]], &m_pLevelCells[ats[1]],
                                         &m_pLevelCells[ats[2]], &m_pLevelCells[ats[3]]};
            if (quad[0]->m_CellHasData == 0 && quad[1]->m_CellHasData == 0 && quad[2]->m_CellHasData == 0 &&
                quad[3]->m_CellHasData == 0) {
                continue;
            }
            const _LevelCell& first = *quad[0];
            // Only a quad whose first corner has data inside the window gets the sub-cell lines.
            const bool drawable = first.m_InWindow != 0 && first.m_CellHasData != 0;
            if (first.m_CentreX >= quad[3]->m_CentreX || first.m_CentreY >= quad[3]->m_CentreY) {
                continue; // sub-cells thinner than a pixel: no pixel between the centres
            }
            QuadCorner corners[4];
            bool whole = true;
            for (int k = 0; k < 4; ++k) {
                const _LevelCell& record = *quad[k];
                corners[k] = {record.m_CentreX, record.m_CentreY, m_levelIndices[ats[k]]};
                // A quad is whole only when all four corners have data and lie in the window.
                // Otherwise it is painted with holes.
                whole = whole && record.m_CellHasData != 0 && record.m_InWindow != 0;
            }
            const QuadCorner& a = corners[0];
            const QuadCorner& b = corners[1];
            const QuadCorner& c = corners[2];
            const QuadCorner& d = corners[3];
            const CCellRect clip{a.x, a.y, d.x, d.y};
            if (whole) {
                // The quad without holes, in the steps of PaintInterpolatedQuad: a fine map has
                // hundreds of thousands of quads of a few pixels each.
                const float h = static_cast<float>(std::max(d.y - a.y, 1));
                const float w = static_cast<float>(std::max(b.x - a.x, 1));
                const float leftStep = static_cast<float>(c.index - a.index) / h;
                float columnStep = static_cast<float>(b.index - a.index) / w;
                const float columnStepChange =
                    (static_cast<float>(d.index - b.index) / h - static_cast<float>(c.index - a.index) / h) /
                    w;
                float leftValue = static_cast<float>(a.index);
                // The span is cut to the quad, the image and the right corner's centre.
                const int32_t from = std::max({clip.left, a.x, 0});
                const int32_t to = std::min({clip.right, b.x, imageWidth});
                // Rows go from the top corners' centre down to the bottom corners' centre, and are
                // skipped when outside the image or the clip.
                for (int32_t y = a.y; y < c.y; ++y) {
                    if (y >= 0 && y < imageHeight && y >= clip.top && y < clip.bottom) {
                        auto* line = reinterpret_cast<QRgb*>(bits + static_cast<qsizetype>(y) * bytesPerLine);
                        PaintInterpolatedSpan(line, from, to, a.x, leftValue, columnStep, table, highest);
                    }
                    leftValue += leftStep;
                    columnStep += columnStepChange;
                }
            } else {
                // The holes are the sub-cells of corners without data or outside the window.
                // PaintInterpolatedQuad leaves them unpainted.
                holes.clear();
                for (const _LevelCell* record : quad) {
                    if (record->m_CellHasData == 0 || record->m_InWindow == 0) {
                        holes.push_back({record->m_Left, record->m_Top, record->m_Right, record->m_Bottom});
                    }
                }
                PaintInterpolatedQuad(m_heatMap, colours, a, b, c, d, clip, holes);
            }
            if (lines && drawable) {
                // Unlike DrawSubCellLines, these lines sit one pixel above and one pixel left of
                // the record's edges.
                FillClipped(m_heatMap, first.m_Left, first.m_Top - 1, first.m_Right, first.m_Top, grey);
                FillClipped(m_heatMap, first.m_Left - 1, first.m_Top, first.m_Left, first.m_Bottom, grey);
            }
        }
    }
}

// --- Hit test and click ---

void CSpatialViewZeltp::FineSubCell(const _LevelCell& record, const _SubCellValue* subCells, int32_t& fineRow,
                                    int32_t& fineColumn) const {
    // Gives the fine position of the point kept for the shown sub-cell. When no point reached it,
    // it gives the first fine position the sub-cell covers. For example, with a shift of 2, shown
    // sub-row 3 gives fine row 12.
    const _SubCellValue* sub =
        subCells != nullptr ? &subCells[record.m_SubRow * m_nShownDivision + record.m_SubColumn] : nullptr;
    if (sub != nullptr && sub->m_Reached != 0) {
        fineRow = sub->m_FineRow;
        fineColumn = sub->m_FineColumn;
    } else {
        fineRow = record.m_SubRow << m_nShownShift;
        fineColumn = record.m_SubColumn << m_nShownShift;
    }
}

CCellRect CSpatialViewZeltp::SubCellViewRect(const _LevelCell& record, float w, float h) const {
    // Uses the cell's view rectangle, not its bitmap rectangle, so the result is in window
    // coordinates.
    const CCellRect& view = GetCell(record.m_Row, record.m_Column).m_ViewRect;
    const float left = static_cast<float>(view.left) + static_cast<float>(record.m_SubColumn) * w;
    const float top = static_cast<float>(view.top) + static_cast<float>(record.m_SubRow) * h;
    return {SaturateInt(left), SaturateInt(top), SaturateInt(left + w), SaturateInt(top + h)};
}

float CSpatialViewZeltp::HitTestCell(int32_t x, int32_t y, int32_t& row, int32_t& column, float& frequency,
                                     int32_t& levelRow, int32_t& levelColumn) {
    const QSpatialDisplayOptions* options = NodeOptions();
    const bool interpolate = options != nullptr && options->Interpolates();
    // Interpolated painting without 32-bit pixels painted no map, so the hit test gives no value.
    if (interpolate && m_nBytesPerPixel != 4) {
        return kNoAmplitude;
    }
    if (m_bShownInterleaved == 0) {
        // Without an interleaved display the base hit test is used.
        return CSpatialView::HitTestCell(x, y, row, column, frequency, levelRow, levelColumn);
    }
    const int32_t level = m_nShownLevel;
    if (interpolate) {
        // From level 4 on the fine table is large, so the quad search narrows the rows and columns
        // first.
        return HitTestQuads(x, y, level > 3, row, column, frequency, levelRow, levelColumn);
    }
    const int32_t n = SubDivision(level) == 0 ? 0 : m_nShownDivision;
    row = 0;
    column = 0;
    levelRow = 0;
    levelColumn = 0;
    // The table must exist and have been built for the shown level.
    if (n == 0 || m_pLevelCells == nullptr || m_nTableLevel != level) {
        return kNoAmplitude;
    }
    float w = 0.0F;
    float h = 0.0F;
    const _LevelCell* record = FindShownRecordAt(x, y, w, h);
    if (record == nullptr) {
        return kNoAmplitude;
    }
    const CSpatialCell& cell = GetCell(record->m_Row, record->m_Column);
    const _SubCellValue* subCells = m_subCells[CellIndex(record->m_Row, record->m_Column)].get();
    row = record->m_Row;
    column = record->m_Column;
    frequency = cell.m_Frequency;
    FineSubCell(*record, subCells, levelRow, levelColumn);
    // The hovered rectangle and colour are set even when the result has no value.
    m_rcHoveredCell = SubCellViewRect(*record, w, h);
    m_crHoveredCell = cell.m_Colour;
    if (subCells == nullptr) {
        return kNoAmplitude;
    }
    const _SubCellValue& sub = subCells[record->m_SubRow * n + record->m_SubColumn];
    // An unmeasured sub-cell gives no amplitude, even though its cell has data.
    return sub.m_HasValue != 0 ? sub.m_Amplitude : kNoAmplitude;
}

// The sub-cell size comes from the first zoomed cell's view rectangle divided by the shown
// division.
const _LevelCell* CSpatialViewZeltp::FindShownRecordAt(int32_t x, int32_t y, float& w, float& h) const {
    const CCellRect& firstCell = GetCell(m_nZoomFirstRow, m_nZoomFirstColumn).m_ViewRect;
    w = static_cast<float>(firstCell.right - firstCell.left) / static_cast<float>(m_nShownDivision);
    h = static_cast<float>(firstCell.bottom - firstCell.top) / static_cast<float>(m_nShownDivision);
    // A record's rectangle spans as its row does up and down and as its column does across: the
    // rows and the columns that hold the point, then the first record of both in row order.
    std::vector<int32_t> hitRows;
    // Rows are tested on column 0's records and columns on row 0's. Only the records where both
    // hit are then checked.
    std::vector<int32_t> hitColumns;
    const auto stride = static_cast<size_t>(m_nLevelColumns);
    for (int32_t rr = 0; rr < m_nDrawnRows; ++rr) {
        const CCellRect rect = SubCellViewRect(m_pLevelCells[static_cast<size_t>(rr) * stride], w, h);
        if (y >= rect.top && y < rect.bottom) {
            hitRows.push_back(rr);
        }
    }
    // With no row holding the point, the columns are not searched.
    for (int32_t cc = 0; cc < m_nDrawnColumns && !hitRows.empty(); ++cc) {
        const CCellRect rect = SubCellViewRect(m_pLevelCells[static_cast<size_t>(cc)], w, h);
        if (x >= rect.left && x < rect.right) {
            hitColumns.push_back(cc);
        }
    }
    for (int32_t rr : hitRows) {
        for (int32_t cc : hitColumns) {
            const _LevelCell& record =
                m_pLevelCells[static_cast<size_t>(rr) * stride + static_cast<size_t>(cc)];
            // The first record with data inside the window wins. Ring cells and cells without data
            // cannot be hit.
            if (record.m_CellHasData != 0 && record.m_InWindow != 0) {
                return &record;
            }
        }
    }
    return nullptr;
}

// Finds the quad whose centre-to-centre span holds the point and interpolates its corner
// amplitudes the way the painting does. The point must lie in a corner sub-cell that has data and
// is in the window.
float CSpatialViewZeltp::HitTestQuads(int32_t x, int32_t y, bool narrow, int32_t& row, int32_t& column,
                                      float& frequency, int32_t& levelRow, int32_t& levelColumn) {
    row = 0;
    column = 0;
    levelRow = 0;
    levelColumn = 0;
    const int32_t level = m_nShownLevel;
    const int32_t n = SubDivision(level) == 0 ? 0 : m_nShownDivision;
    // The table must exist for the shown level with at least one drawn quad row and column.
    if (n == 0 || m_pLevelCells == nullptr || m_nTableLevel != level || m_nDrawnRows < 1 ||
        m_nDrawnColumns < 1) {
        return kNoAmplitude;
    }
    const CCellRect& firstCell = GetCell(m_nZoomFirstRow, m_nZoomFirstColumn).m_ViewRect;
    const float w = static_cast<float>(firstCell.right - firstCell.left) / static_cast<float>(n);
    const float h = static_cast<float>(firstCell.bottom - firstCell.top) / static_cast<float>(n);
    const auto stride = static_cast<size_t>(m_nLevelColumns);
    auto record = [&](int32_t rr, int32_t cc) -> const _LevelCell& {
        return m_pLevelCells[static_cast<size_t>(rr) * stride + static_cast<size_t>(cc)];
    };
    // A record's centre lies as its row does up and down and as its column does across.
    auto centreX = [&](int32_t cc) {
        // A column's centre comes from the record in row 0, and a row's centre from the record in
        // column 0.
        const CCellRect rect = SubCellViewRect(record(0, cc), w, h);
        return (rect.left + rect.right) / 2;
    };
    auto centreY = [&](int32_t rr) {
        const CCellRect rect = SubCellViewRect(record(rr, 0), w, h);
        return (rect.top + rect.bottom) / 2;
    };
    int32_t firstRow = 0;
    int32_t lastRow = m_nDrawnRows - 1;
    int32_t firstColumn = 0;
    int32_t lastColumn = m_nDrawnColumns - 1;
    if (narrow) {
        int32_t rounds = 0;
        // At most five rounds, each halving the range around the middle record's corner, while
        // more than 3 rows and 4 columns remain.
        while (rounds < 5 && lastRow - firstRow > 3 && lastColumn - firstColumn > 4) {
            const int32_t middleRow = (firstRow + lastRow) / 2;
            const int32_t middleColumn = (firstColumn + lastColumn) / 2;
            const CCellRect corner = SubCellViewRect(record(middleRow, middleColumn), w, h);
            if (y <= corner.top) {
                int32_t last = std::min(middleRow + 1, lastRow);
                // Sub-cells thinner than a pixel share their centres: the quad holding the point may
                // start further down.
                while (last < lastRow && centreY(last + 1) <= y) {
                    // Each range is widened past sub-cells whose centres do not yet pass the
                    // point, so the quad holding it stays in range.
                    ++last;
                }
                lastRow = last;
            } else {
                int32_t first = std::max(middleRow - 1, firstRow);
                while (first > firstRow && centreY(first) > y) {
                    --first;
                }
                firstRow = first;
            }
            if (x <= corner.left) {
                int32_t last = std::min(middleColumn + 1, lastColumn);
                while (last < lastColumn && centreX(last + 1) <= x) {
                    ++last;
                }
                lastColumn = last;
            } else {
                int32_t first = std::max(middleColumn - 1, firstColumn);
                while (first > firstColumn && centreX(first) > x) {
                    --first;
                }
                firstColumn = first;
            }
            ++rounds;
        }
        if (rounds > 0) {
            // After narrowing, one more row and column are added at the end, to cover the quad
            // that starts at the last centre.
            lastRow = std::min(lastRow + 1, m_nDrawnRows - 1);
            lastColumn = std::min(lastColumn + 1, m_nDrawnColumns - 1);
        }
    }
    for (int32_t rr = firstRow; rr <= lastRow; ++rr) {
        const int32_t y0 = centreY(rr);
        const int32_t y1 = centreY(rr + 1);
        // A quad row holds the point when y lies from its top centre up to, but not including, the
        // next centre.
        if (y < y0 || y >= y1) {
            continue;
        }
        for (int32_t cc = firstColumn; cc <= lastColumn; ++cc) {
            const int32_t x0 = centreX(cc);
            const int32_t x1 = centreX(cc + 1);
            if (x < x0 || x >= x1) {
                continue;
            }
            // The same four corners PaintQuads uses for this quad.
            const _LevelCell* quad[4] = {&record(rr, cc), &record(rr, cc + 1), &record(rr + 1, cc),
                                         &record(rr + 1, cc + 1)};
            if (quad[0]->m_CellHasData == 0 && quad[1]->m_CellHasData == 0 && quad[2]->m_CellHasData == 0 &&
                quad[3]->m_CellHasData == 0) {
                continue;
            }
            // The region: the four sub-cells less those of cells without data or outside the window.
            int32_t holder = -1;
            // The first corner whose sub-cell holds the point and has data becomes the holder. A
            // point in any hole gives nothing, matching the unpainted holes.
            bool inHole = false;
            for (int k = 0; k < 4; ++k) {
                if (!SubCellViewRect(*quad[k], w, h).Contains(x, y)) {
                    continue;
                }
                if (quad[k]->m_CellHasData == 0 || quad[k]->m_InWindow == 0) {
                    inHole = true;
                } else if (holder < 0) {
                    holder = k;
                }
            }
            if (inHole || holder < 0) {
                continue;
            }
            float values[4];
            for (int k = 0; k < 4; ++k) {
                // A corner without data or without sub-cells counts as the measured minimum.
                const _SubCellValue* subCells =
                    m_subCells[CellIndex(quad[k]->m_Row, quad[k]->m_Column)].get();
                values[k] = quad[k]->m_CellHasData != 0 && subCells != nullptr
                                ? subCells[quad[k]->m_SubRow * n + quad[k]->m_SubColumn].m_Amplitude
                                : m_fMeasuredMin;
            }
            // The same bilinear form as the painting. For example, corners 0, 10, 20 and 50 at the
            // middle of a 10 by 10 quad give 10 + 5 * (1 + 5 * 2 / 10) = 20.
            const auto width = static_cast<float>(std::max(x1 - x0, 1));
            const auto height = static_cast<float>(std::max(y1 - y0, 1));
            const auto dx = static_cast<float>(x - x0);
            const auto dy = static_cast<float>(y - y0);
            float value =
                values[0] + dy * (values[2] - values[0]) / height +
                dx * ((values[1] - values[0]) / width +
                      dy * ((values[3] - values[1]) / height - (values[2] - values[0]) / height) / width);
            const _LevelCell& hit = *quad[holder];
            const CSpatialCell& cell = GetCell(hit.m_Row, hit.m_Column);
            row = hit.m_Row;
            column = hit.m_Column;
            frequency = cell.m_Frequency;
            const _SubCellValue* subCells = m_subCells[CellIndex(hit.m_Row, hit.m_Column)].get();
            FineSubCell(hit, subCells, levelRow, levelColumn);
            m_rcHoveredCell = SubCellViewRect(hit, w, h);
            m_crHoveredCell = cell.m_Colour;
            // The amplitude is dropped when the holder's sub-cell is unmeasured, but the holder's
            // cell, frequency and rectangle are still reported.
            if (subCells == nullptr || subCells[hit.m_SubRow * n + hit.m_SubColumn].m_HasValue == 0 ||
                hit.m_Row >= m_nRowCount || hit.m_Column >= m_nColumnCount) {
                value = kNoAmplitude;
            }
            return value;
        }
    }
    return kNoAmplitude;
}

bool CSpatialViewZeltp::SelectCellAt(int32_t x, int32_t y) {
    // Without an interleaved display, the base selection is used.
    if (m_bShownInterleaved == 0) {
        return CSpatialView::SelectCellAt(x, y);
    }
    const int32_t level = m_nShownLevel;
    // The full division is used here, not the shown one, so the selection is stored at the scan's
    // own fine positions.
    const int32_t n = SubDivision(level);
    if (n == 0 || m_pLevelCells == nullptr || m_nTableLevel != level) {
        return false;
    }
    float w = 0.0F;
    float h = 0.0F;
    const _LevelCell* record = FindShownRecordAt(x, y, w, h);
    if (record == nullptr) {
        return false;
    }
    int32_t fineRow = 0;
    int32_t fineColumn = 0;
    FineSubCell(*record, m_subCells[CellIndex(record->m_Row, record->m_Column)].get(), fineRow, fineColumn);
    // Stored as a fine row and a fine column. For example, cell row 2 with n = 16 and fine row 5
    // gives 37, which DrawSelectionMarks maps back to shown row 9 at a shown division of 4.
    ToggleSelectedCell(record->m_Row * n + fineRow, record->m_Column * n + fineColumn);
    RelayoutAndRedraw();
    return true;
}

} // namespace orv
