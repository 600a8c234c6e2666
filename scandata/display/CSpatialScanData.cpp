/*
 * Holds one spatial scan for display, either as a grid of measured levels (16-bit, or floats for a
 * comparison result) or as Zelt records that place values in sub-cells of the grid. Prepare turns
 * the data into the probe pattern, the heat-map snapshot, and the minimum and maximum with their
 * cells. Compensation loads a per-cell factor table once, after Prepare, and feeds
 * GetCompensatedCellValue and UpdateLevelRange. The bulk and header dumps let the scan leave
 * memory and come back, and the comparison and blind-spot functions build a new scan from two
 * scans that the matching Check functions accept.
 */
#include "scandata/display/CSpatialScanData.h"

#include "core/ByteCodec.h"
#include "core/QDataReader.h"
#include "core/QDataWriter.h"
#include "core/UnitConversion.h"
#include "scandata/containers/QSSSpatialSnapshot.h"
#include "scandata/display/CSpatialDataAtom.h"
#include "scandata/display/LevelUnit.h"
#include "scandata/scans/ScanDataCompensation.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdlib>

namespace orv {

namespace {

// This is the empty-cell mark of the float values, the same number as CScanData::kNoValue for the
// 16-bit values.
constexpr float kNoValueFloat = 30000.0F;

struct CellBounds {
    int m_FirstRow = 1000;
    int m_LastRow = -1000;
    int m_FirstColumn = 1000;
    int m_LastColumn = -1000;
};

// The bounding rectangle of the cells that both record lists reach; starts at 1000 / -1000 so that
// no records give an empty rectangle.
CellBounds CommonRecordBounds(const std::vector<CZeltSpatialRecord>& first,
                              const std::vector<CZeltSpatialRecord>& second) {
    CellBounds bounds[2];
    const std::vector<CZeltSpatialRecord>* lists[2] = {&first, &second};
    for (int i = 0; i < 2; ++i) {
        for (const CZeltSpatialRecord& record : *lists[i]) {
            bounds[i].m_FirstRow = std::min(bounds[i].m_FirstRow, static_cast<int>(record.m_Row));
            bounds[i].m_LastRow = std::max(bounds[i].m_LastRow, static_cast<int>(record.m_Row));
            bounds[i].m_FirstColumn = std::min(bounds[i].m_FirstColumn, static_cast<int>(record.m_Column));
            bounds[i].m_LastColumn = std::max(bounds[i].m_LastColumn, static_cast<int>(record.m_Column));
        }
    }
    // The two rectangles are intersected: rows 2..9 and 5..12 give rows 5..9. An empty list keeps
    // 1000 and -1000, so the callers' loops run zero times.
    return CellBounds{std::max(bounds[0].m_FirstRow, bounds[1].m_FirstRow),
                      std::min(bounds[0].m_LastRow, bounds[1].m_LastRow),
                      std::max(bounds[0].m_FirstColumn, bounds[1].m_FirstColumn),
                      std::min(bounds[0].m_LastColumn, bounds[1].m_LastColumn)};
}

} // namespace

CSpatialScanData::~CSpatialScanData() = default;

uint64_t CSpatialScanData::NextRecordsOrigin() {
    // A single counter serves the whole process and starts at 1, so each call returns a different
    // value and m_RecordsOrigin marks one state of the record list. fetch_add keeps the values
    // unique under any memory order.
    static std::atomic<uint64_t> next{1};
    return next.fetch_add(1, std::memory_order_relaxed);
}

void CSpatialScanData::NoteRecordsChanged() {
    m_RecordsOrigin = NextRecordsOrigin();
}

void CSpatialScanData::Prepare() {
    if (m_Prepared != 0) {
        return;
    }
    // The flag is set before building because FillDescriptionTexts prepares the scan too and
    // returns at once here. ReadBulk and ReleaseBulk reset it so that the next call rebuilds.
    m_Prepared = 1;
    BuildSpatialSnapshot();
    FillDescriptionTexts();
}

void CSpatialScanData::SetZeltRecordBytes(std::span<const uint8_t> bytes) {
    // Integer division drops any trailing partial record.
    std::vector<CZeltSpatialRecord> records(bytes.size() / kRecordBytes);
    const size_t held = m_ZeltRecords.size();
    // adds stays true only while the new list appends to the held one: it must be at least as
    // long, and each held record must match field by field. A shorter list counts as a change at
    // once.
    bool adds = records.size() >= held;
    for (size_t i = 0; i < records.size(); ++i) {
        const uint8_t* cursor = bytes.data() + i * kRecordBytes;
        CZeltSpatialRecord& record = records[i];
        record.m_Row = GetLE<uint16_t>(cursor);
        record.m_Column = GetLE<uint16_t>(cursor);
        record.m_SubRow = GetLE<uint16_t>(cursor);
        record.m_SubColumn = GetLE<uint16_t>(cursor);
        record.m_Value = GetLE<float>(cursor);
        if (adds && i < held) {
            // The values' bits: a 0.0 for a -0.0 or a NaN where one was is a change.
            const CZeltSpatialRecord& was = m_ZeltRecords[i];
            adds = record.m_Row == was.m_Row && record.m_Column == was.m_Column &&
                   record.m_SubRow == was.m_SubRow && record.m_SubColumn == was.m_SubColumn &&
                   std::bit_cast<uint32_t>(record.m_Value) == std::bit_cast<uint32_t>(was.m_Value);
        }
    }
    m_ZeltRecords.swap(records);
    // Only a changed record or a shorter list takes a new origin; pure appends keep the old one.
    if (!adds) {
        NoteRecordsChanged();
    }
}

void CSpatialScanData::BuildSpatialSnapshot() {
    // The pattern is resized and cleared so that cells probed by an earlier build do not stay on.
    SetProbeScanPatternSize(m_Rows, m_Columns);
    m_SpatialSnapshot = std::make_unique<QSSSpatialSnapshot>(m_Rows, m_Columns);
    m_SpatialSnapshot->Fill(kNoValue);
    // These are sentinels: with no measured cell the minimum stays above the maximum.
    m_MinValue = 10000.0F;
    m_MaxValue = -10000.0F;
    auto note = [this](float value, uint16_t row, uint16_t column) {
        // Strict comparisons keep the first cell reached on a tie, in row-major order for Mirt
        // data and in record order for Zelt data.
        if (value < m_MinValue) {
            m_MinValue = value;
            m_MinRow = row;
            m_MinColumn = column;
        }
        if (value > m_MaxValue) {
            m_MaxValue = value;
            m_MaxRow = row;
            m_MaxColumn = column;
        }
    };
    if (m_IsZeltData == 0) {
        const size_t cells = static_cast<size_t>(m_Rows) * m_Columns;
        for (uint16_t r = 0; r < m_Rows; ++r) {
            for (uint16_t c = 0; c < m_Columns; ++c) {
                const size_t at = static_cast<size_t>(r) * m_Columns + c;
                // A comparison result holds floats: reading it as 16-bit values would mix halves.
                float value = 0.0F;
                if (m_HoldsFloatValues != 0) {
                    if (at >= m_FloatValues.size() || at >= cells || m_FloatValues[at] == kNoValueFloat) {
                        continue;
                    }
                    value = m_FloatValues[at];
                } else {
                    if (at >= m_Values.size() || m_Values[at] == kNoValue) {
                        continue;
                    }
                    value = m_Values[at];
                }
                m_ProbeScanPattern.SetProbeAt(r, c, 1);
                // Each snapshot cell takes the level truncated to 16 bits and the scan's single
                // frequency.
                m_SpatialSnapshot->SetCell(r, c, TruncateToInt16(value), m_CenterFrequency);
                note(value, r, c);
            }
        }
        return;
    }
    // Several records of one cell (its sub-cells) each write the snapshot cell, so the heat map
    // shows the cell's last record. The minimum and maximum still see every sub-cell value.
    for (const CZeltSpatialRecord& record : m_ZeltRecords) {
        // Records outside the grid are skipped rather than marked.
        if (record.m_Row >= m_Rows || record.m_Column >= m_Columns) {
            continue;
        }
        m_ProbeScanPattern.SetProbeAt(record.m_Row, record.m_Column, 1);
        m_SpatialSnapshot->SetCell(record.m_Row, record.m_Column, TruncateToInt16(record.m_Value),
                                   m_CenterFrequency);
        note(record.m_Value, record.m_Row, record.m_Column);
    }
}

// The layout is three counted arrays (16-bit values, floats, and Zelt records of four 16-bit
// fields and a float) followed by the common bulk. ReadBulk reads them in the same order.
void CSpatialScanData::WriteBulk(QDataWriter& writer) const {
    writer.WriteU32(static_cast<uint32_t>(m_Values.size()));
    for (int16_t value : m_Values) {
        writer.WriteI16(value);
    }
    writer.WriteU32(static_cast<uint32_t>(m_FloatValues.size()));
    for (float value : m_FloatValues) {
        writer.WriteF32(value);
    }
    writer.WriteU32(static_cast<uint32_t>(m_ZeltRecords.size()));
    for (const CZeltSpatialRecord& record : m_ZeltRecords) {
        writer.WriteU16(record.m_Row);
        writer.WriteU16(record.m_Column);
        writer.WriteU16(record.m_SubRow);
        writer.WriteU16(record.m_SubColumn);
        writer.WriteF32(record.m_Value);
    }
    WriteCommonBulk(writer);
}

void CSpatialScanData::ReadBulk(QDataReader& reader) {
    uint32_t count = reader.ReadU32();
    // Each count is checked against the bytes left before its vector is allocated, so a damaged
    // count throws instead of allocating.
    reader.RequireRemaining(2 * static_cast<uint64_t>(count));
    std::vector<int16_t> values(count);
    for (int16_t& value : values) {
        value = reader.ReadI16();
    }
    count = reader.ReadU32();
    reader.RequireRemaining(4 * static_cast<uint64_t>(count));
    std::vector<float> floats(count);
    for (float& value : floats) {
        value = reader.ReadF32();
    }
    count = reader.ReadU32();
    reader.RequireRemaining(kRecordBytes * static_cast<uint64_t>(count));
    std::vector<CZeltSpatialRecord> records(count);
    for (CZeltSpatialRecord& record : records) {
        record.m_Row = reader.ReadU16();
        record.m_Column = reader.ReadU16();
        record.m_SubRow = reader.ReadU16();
        record.m_SubColumn = reader.ReadU16();
        record.m_Value = reader.ReadF32();
    }
    // Nothing is assigned until every part has been read, so a throw anywhere leaves the scan as
    // it was.
    CommonBulk common = ReadCommonBulk(reader);
    m_Values = std::move(values);
    m_FloatValues = std::move(floats);
    m_ZeltRecords = std::move(records);
    NoteRecordsChanged();
    TakeCommonBulk(std::move(common));
    // The snapshot and texts built from the old bulk are now stale; clearing the flag makes the
    // next Prepare rebuild them.
    m_Prepared = 0;
}

void CSpatialScanData::WriteHeader(QDataWriter& writer) const {
    // The base part comes first and the spatial fields follow in a fixed order that ReadHeader
    // mirrors field for field, so the two must change together.
    CScanData::WriteHeader(writer);
    writer.WriteU8(m_SpatialBytes[0]);
    writer.WriteU8(m_SpatialBytes[1]);
    writer.WriteU8(m_HoldsFloatValues);
    writer.WriteF32(m_CompensationLimit);
    writer.WriteF32(m_StoredOffset);
    writer.WriteI32(m_CorrectionSet);
}

void CSpatialScanData::ReadHeader(QDataReader& reader) {
    CScanData::ReadHeader(reader);
    m_SpatialBytes[0] = reader.ReadU8();
    m_SpatialBytes[1] = reader.ReadU8();
    m_HoldsFloatValues = reader.ReadU8();
    m_CompensationLimit = reader.ReadF32();
    m_StoredOffset = reader.ReadF32();
    m_CorrectionSet = reader.ReadI32();
}

void CSpatialScanData::ReleaseBulk() {
    // Swapped with new vectors to give their memory back: clear() keeps the capacity.
    std::vector<int16_t>().swap(m_Values);
    std::vector<float>().swap(m_FloatValues);
    std::vector<CZeltSpatialRecord>().swap(m_ZeltRecords);
    NoteRecordsChanged();
    ReleaseCommonBulk();
    std::vector<float>().swap(m_CorrectionFactors);
    // Resetting both flags makes the next compensation call load the factors again.
    m_CompensationTried = 0;
    m_CompensationAvailable = 0;
    m_SpatialSnapshot.reset();
    m_SpatialAtom.reset();
    m_Prepared = 0;
}

uint64_t CSpatialScanData::GetBulkBytes() const {
    // The heat map Prepare builds is counted whether built yet or not (a value, a frequency and a
    // correction per cell), so that the count stays the same while the scan is whole.
    const uint64_t heatMap =
        static_cast<uint64_t>(m_Rows) * m_Columns * (sizeof(int16_t) + 2 * sizeof(float));
    // Capacities are counted rather than sizes, since capacity is what the vectors keep allocated.
    return m_Values.capacity() * sizeof(int16_t) + m_FloatValues.capacity() * sizeof(float) +
           m_ZeltRecords.capacity() * sizeof(CZeltSpatialRecord) + GetPatternBytes() + heatMap +
           m_CorrectionFactors.capacity() * sizeof(float);
}

float CSpatialScanData::GetFactor(uint16_t row, uint16_t column) const {
    // The table is a fixed kFactorStride x kFactorStride square in row-major order, whatever the
    // grid size. A cell beyond it, or a table that was not loaded, gives 0.
    if (row >= kFactorStride || column >= kFactorStride || m_CorrectionFactors.empty()) {
        return 0.0F;
    }
    return m_CorrectionFactors[static_cast<size_t>(row) * kFactorStride + column];
}

bool CSpatialScanData::LoadCorrectionFactors() {
    QScanCompensationSettings settings;
    // Without settings the table is left as it was and compensation counts as unavailable.
    if (!GetCompensationSettings(settings)) {
        return false;
    }
    const float frequency = m_CenterFrequency;
    // The table is allocated and zeroed first, so cells the loader does not write keep factor 0.
    m_CorrectionFactors.assign(static_cast<size_t>(kFactorStride) * kFactorStride, 0.0F);
    if (!LoadCellFactors(
            settings.m_CorrectionSetName, m_ProbeScanPattern, m_Rows, m_Columns,
            [frequency](uint16_t, uint16_t) { return frequency; }, m_CorrectionFactors)) {
        // On failure the table's memory is given back, so GetFactor answers 0 for every cell.
        std::vector<float>().swap(m_CorrectionFactors);
        NoteMissingCorrectionList(settings.m_CorrectionSetName);
        return false;
    }
    return true;
}

bool CSpatialScanData::PrepareCompensation() {
    // With compensation off the scan counts as ready and no factor table is loaded.
    if (m_ApplyCompensation == 0) {
        return true;
    }
    // PrepareCompensationOnce prepares the scan first, so the pattern and m_MinValue used here are
    // already built.
    return PrepareCompensationOnce(m_CompensationTried, m_CompensationAvailable, [this] {
        if (!LoadCorrectionFactors()) {
            return false;
        }
        QScanCompensationSettings settings;
        GetCompensationSettings(settings);
        // The offset is never negative. A minimum of -35 gives an offset of 0 and, with a
        // reference level of 50, a limit of 500; a minimum of 120 gives a limit of 620.
        m_StoredOffset = std::max(0.0F, m_MinValue);
        m_CompensationLimit = m_StoredOffset + 10.0F * settings.m_ReferenceLevel;
        return true;
    });
}

bool CSpatialScanData::GetCompensatedCellValue(int32_t value, uint16_t row, uint16_t column, int32_t& out) {
    // out starts as the given value, so every early return leaves the level uncompensated. The
    // function returns false only when compensation could not be prepared.
    out = value;
    if (!PrepareCompensation()) {
        return false;
    }
    QScanCompensationSettings settings;
    if (!GetCompensationSettings(settings)) {
        return true;
    }
    // The limit is recomputed from the current settings on each call; only the offset is kept from
    // loading.
    const float limit = 10.0F * settings.m_ReferenceLevel + m_StoredOffset;
    if (row >= kFactorStride || column >= kFactorStride) {
        return true; // no factor for a cell beyond the grid
    }
    // Whether the level lies at or below the limit goes to ApplyCompensationFactor together with
    // the cell's factor.
    out = ApplyCompensationFactor(value, settings.m_Mode, static_cast<float>(value) <= limit,
                                  GetFactor(row, column));
    return true;
}

uint8_t CSpatialScanData::UpdateLevelRange() {
    QScanCompensationSettings settings;
    // A missing mediator or missing settings mean the plain range.
    const uint8_t flag = GetCompensationSettings(settings) ? settings.m_CompensatedRange : uint8_t{0};
    const int unit = m_Mediator != nullptr ? m_Mediator->GetSpatialDisplayUnit() : kAmplitudeUnitStored;
    // The range names the unit its map is drawn in.
    uint8_t result = flag == 1 && !MapLevelsCompensated(*this, true) ? uint8_t{0} : flag;
    float low = 0.0F;
    float high = 0.0F;
    // The plain range converts the stored minimum and maximum; the compensated range compensates
    // each one at the cell where it was found.
    if (result != 1) {
        low = ConvertAmplitudeToUnit(m_MinValue, unit);
        high = ConvertAmplitudeToUnit(m_MaxValue, unit);
    } else {
        int32_t compensatedLow = 0;
        int32_t compensatedHigh = 0;
        GetCompensatedCellValue(TruncateToInt32(m_MinValue), m_MinRow, m_MinColumn, compensatedLow);
        // The result follows only the maximum's call. When compensation cannot be prepared, both
        // values stay uncompensated and 0 is returned.
        result = GetCompensatedCellValue(TruncateToInt32(m_MaxValue), m_MaxRow, m_MaxColumn, compensatedHigh)
                     ? 1
                     : 0;
        low = ConvertAmplitudeToUnit(static_cast<float>(compensatedLow), unit);
        high = ConvertAmplitudeToUnit(static_cast<float>(compensatedHigh), unit);
    }
    // The offset is truncated to whole units before it is added: 2.7 moves both ends up by 2, and
    // -2.7 moves them down by 2.
    const auto offset = static_cast<float>(TruncateToInt32(m_LevelOffset));
    m_MinLevelShown = low + offset;
    m_MaxLevelShown = high + offset;
    return result;
}

void CSpatialScanData::FillAtom(CSpatialDataAtom& atom, const std::vector<CZeltSpatialRecord>& records,
                                bool moveDown) const {
    for (const CZeltSpatialRecord& record : records) {
        int row = record.m_Row;
        // moveDown shifts every record one row down and clamps at the last row, so with 4 rows,
        // rows 2 and 3 both land in row 3 and the later record wins a shared sub-cell. The m_Rows
        // check keeps the clamp from reaching row -1.
        if (moveDown && m_Rows > 0) {
            row = std::min(row + 1, m_Rows - 1);
        }
        // SetValue refuses a write outside the atom's grid or level, and the record is then
        // dropped.
        atom.SetValue(row, record.m_Column, record.m_SubRow, record.m_SubColumn, record.m_Value);
    }
}

CSpatialDataAtom CSpatialScanData::MakeAtom() const {
    // The atom takes this scan's rows, columns and Zelt level, also when it is filled with the
    // other scan's records.
    return CSpatialDataAtom(static_cast<int16_t>(m_Rows), static_cast<int16_t>(m_Columns),
                            static_cast<int8_t>(m_ZeltLevel));
}

bool CSpatialScanData::CheckComparisonCompatibility(CSpatialScanData& reference, std::string& reason) {
    // The checks run in order and the first failure sets reason. The frequency is compared
    // exactly, as a float.
    if ((m_IsZeltData != 0) != (reference.m_IsZeltData != 0)) {
        reason = "--- No support for the scan data, Zelt scan data is not compatible with Mirt scan data.";
        return false;
    }
    if (m_Rows != reference.m_Rows || m_Columns != reference.m_Columns) {
        reason = "--- Different scanner size.";
        return false;
    }
    if (m_CenterFrequency != reference.m_CenterFrequency) {
        reason = "--- Different scan frequency.";
        return false;
    }
    const size_t cells = static_cast<size_t>(m_Rows) * m_Columns;
    if (m_IsZeltData == 0) {
        // A cell counts as measured according to the value kind each scan holds, so a float
        // comparison result and a 16-bit scan can still be compared cell by cell.
        auto measured = [cells](const CSpatialScanData& scan, size_t at) {
            if (at >= cells) {
                return false;
            }
            if (scan.m_HoldsFloatValues != 0) {
                return at < scan.m_FloatValues.size() && scan.m_FloatValues[at] != kNoValueFloat;
            }
            return at < scan.m_Values.size() && scan.m_Values[at] != kNoValue;
        };
        // Mirt scans must have measured exactly the same set of cells.
        for (size_t at = 0; at < cells; ++at) {
            if (measured(*this, at) != measured(reference, at)) {
                reason = "--- Different scan area.";
                return false;
            }
        }
        return true;
    }
    // Zelt scans must have written the same cells; sub-cells are not compared.
    CSpatialDataAtom mine = MakeAtom();
    CSpatialDataAtom theirs = MakeAtom();
    FillAtom(mine, m_ZeltRecords, false);
    FillAtom(theirs, reference.m_ZeltRecords, false);
    for (int r = 0; r < m_Rows; ++r) {
        for (int c = 0; c < m_Columns; ++c) {
            if (mine.HasCell(r, c) != theirs.HasCell(r, c)) {
                reason = "--- Different scan area.";
                return false;
            }
        }
    }
    return true;
}

bool CSpatialScanData::CheckBlindSpotReductionCompatibility(CSpatialScanData& other, std::string& reason) {
    if ((m_IsZeltData != 0) != (other.m_IsZeltData != 0)) {
        reason = "--- No support for the scan data, Zelt scan data is not compatible with Mirt scan data.";
        return false;
    }
    if (m_Rows != other.m_Rows || m_Columns != other.m_Columns) {
        reason = "--- Different scanner size.";
        return false;
    }
    // After the first check both scans are of one kind, so this check applies only to Zelt pairs.
    if ((m_IsZeltData != 0 || other.m_IsZeltData != 0) && m_ZeltLevel != other.m_ZeltLevel) {
        reason = "--- Different Zelt scan level.";
        return false;
    }
    // Both patterns are read: each is built when its scan is prepared.
    Prepare();
    other.Prepare();
    for (int r = 0; r < m_Rows; ++r) {
        for (int c = 0; c < m_Columns; ++c) {
            // One cell probed in both scans is enough.
            if (m_ProbeScanPattern.IsProbeOn(r, c) && other.m_ProbeScanPattern.IsProbeOn(r, c)) {
                return true;
            }
        }
    }
    reason = "--- No overlapped scan area.";
    return false;
}

float CSpatialScanData::GetAreaWidthFraction(uint16_t columns) const {
    return AreaWidthFraction(m_ScanArea, columns);
}

float CSpatialScanData::AreaWidthFraction(const CScanAreaRecord& area, uint16_t columns) {
    if (columns == 0) {
        return 0.0F;
    }
    // The width is normalised to a 40-column grid and then divided by a constant chosen by column
    // count. At 40 columns a width of 1520 gives 1520 / 3040 = 0.5; at 20 columns a width of 760
    // scales to 1520 and also gives 0.5; at 42 columns a width of 1496 scales to 1424 and gives
    // 1424 / 2992 ≈ 0.476. llabs makes the order of the two edges irrelevant.
    int64_t w = std::llabs(static_cast<int64_t>(area.m_Right) - area.m_Left);
    if (columns != 40) {
        w = w * 40 / columns;
    }
    return static_cast<float>(w) / (columns == 42 ? 2992.0F : 3040.0F);
}

float CSpatialScanData::GetAreaHeightFraction(uint16_t rows) const {
    return AreaHeightFraction(m_ScanArea, rows);
}

float CSpatialScanData::AreaHeightFraction(const CScanAreaRecord& area, uint16_t rows) {
    if (rows == 0) {
        return 0.0F;
    }
    // Height works the same way on a 32-row grid: at 32 rows a height of 1217 gives 1217 / 2434 =
    // 0.5. At 29 rows the height is scaled by 32 / 29 and divided by 2395.
    int64_t h = std::llabs(static_cast<int64_t>(area.m_Bottom) - area.m_Top);
    if (rows != 32) {
        h = h * 32 / rows;
    }
    return static_cast<float>(h) / (rows == 29 ? 2395.0F : 2434.0F);
}

std::unique_ptr<CSpatialScanData> CSpatialScanData::Clone() const {
    auto copy = std::make_unique<CSpatialScanData>();
    CopyScanFieldsTo(*copy);
    copy->m_SpatialBytes = m_SpatialBytes;
    copy->m_Values = m_Values;
    copy->m_FloatValues = m_FloatValues;
    copy->m_HoldsFloatValues = m_HoldsFloatValues;
    copy->m_ZeltRecords = m_ZeltRecords;
    // The copy's snapshot, pattern, minimum and maximum are built at once from the copied values.
    copy->BuildSpatialSnapshot();
    return copy;
}

std::unique_ptr<CSpatialScanData> CSpatialScanData::CreateBlindSpotReductionWith(CSpatialScanData& other) {
    auto result = std::make_unique<CSpatialScanData>();
    CopyScanFieldsTo(*result);
    // This scan is shifted one row down and then merged with the other scan cell by cell; the Zelt
    // branch does the same on sub-cells.
    const size_t cells = static_cast<size_t>(m_Rows) * m_Columns;
    if (m_IsZeltData == 0) {
        // The row this pass leaves behind holds no value: 0 would pass for a measured level.
        std::vector<int16_t> moved(cells, kNoValue);
        // Rows run upward and the last row is clamped, so row m_Rows-1 writes after row m_Rows-2
        // and keeps its own values, while row 0 stays without a value.
        for (uint32_t r = 0; r < m_Rows; ++r) {
            const uint32_t to = std::min<uint32_t>(r + 1, m_Rows - 1U);
            for (uint32_t c = 0; c < m_Columns; ++c) {
                const size_t from = static_cast<size_t>(r) * m_Columns + c;
                if (from < m_Values.size()) {
                    moved[static_cast<size_t>(to) * m_Columns + c] = m_Values[from];
                }
            }
        }
        result->m_Values.assign(cells, kNoValue);
        for (size_t at = 0; at < cells; ++at) {
            const int16_t b = at < other.m_Values.size() ? other.m_Values[at] : kNoValue;
            const int16_t a = moved[at];
            // The other scan decides which cells exist. A moved 310 and another 290 give 310; no
            // moved value and another 290 give 290; no value in the other scan gives no value,
            // whatever this scan held.
            if (b == kNoValue) {
                result->m_Values[at] = kNoValue;
            } else if (a == kNoValue) {
                result->m_Values[at] = b;
            } else {
                result->m_Values[at] = std::max(a, b);
            }
        }
        return result;
    }
    CSpatialDataAtom a = MakeAtom();
    CSpatialDataAtom b = MakeAtom();
    FillAtom(a, m_ZeltRecords, true);
    FillAtom(b, other.m_ZeltRecords, false);
    // The rectangle comes from the records' own rows, before this scan's shift down.
    const CellBounds bounds = CommonRecordBounds(m_ZeltRecords, other.m_ZeltRecords);
    const int sub = static_cast<int>(b.GetSubRows());
    for (int r = bounds.m_FirstRow; r <= bounds.m_LastRow; ++r) {
        for (int c = bounds.m_FirstColumn; c <= bounds.m_LastColumn; ++c) {
            // Only cells the other scan wrote appear in the result; this scan's levels can only
            // raise them.
            if (!b.HasCell(r, c)) {
                continue;
            }
            const bool inA = a.HasCell(r, c);
            for (int sr = 0; sr < sub; ++sr) {
                for (int sc = 0; sc < sub; ++sc) {
                    float vb = 0.0F;
                    // Sub-cells never written inside a written cell read
                    // CSpatialDataAtom::kNoValue (-10000), so std::max takes the written value
                    // from the other side.
                    b.GetValue(r, c, sr, sc, vb);
                    float va = 0.0F;
                    if (inA) {
                        a.GetValue(r, c, sr, sc, va);
                        vb = std::max(va, vb);
                    }
                    // Every sub-cell of a kept cell becomes one record.
                    result->m_ZeltRecords.push_back(
                        CZeltSpatialRecord{static_cast<uint16_t>(r), static_cast<uint16_t>(c),
                                           static_cast<uint16_t>(sr), static_cast<uint16_t>(sc), vb});
                }
            }
        }
    }
    return result;
}

std::unique_ptr<CSpatialScanData> CSpatialScanData::CreateComparisonWith(CSpatialScanData& reference,
                                                                         uint8_t compensate) {
    auto result = std::make_unique<CSpatialScanData>();
    CopyScanFieldsTo(*result);
    // The result holds differences, so it is never compensated again.
    result->m_ApplyCompensation = 0;
    // Compensation applies only when it is asked for and this scan's factors can be prepared; the
    // reference prepares its own factors on its first GetCompensatedCellValue.
    const bool useCompensation = compensate == 1 && PrepareCompensation();
    const size_t cells = static_cast<size_t>(m_Rows) * m_Columns;
    if (m_IsZeltData == 0) {
        result->m_HoldsFloatValues = 1;
        result->m_FloatValues.assign(cells, kNoValueFloat);
        // Offsets are truncated to whole units and then multiplied by 10, so an offset of 2.7 adds
        // 20.
        const auto ownOffset = static_cast<int16_t>(TruncateToInt32(m_LevelOffset) * 10);
        const auto referenceOffset = static_cast<int16_t>(TruncateToInt32(reference.m_LevelOffset) * 10);
        for (uint16_t r = 0; r < m_Rows; ++r) {
            for (uint16_t c = 0; c < m_Columns; ++c) {
                const size_t at = static_cast<size_t>(r) * m_Columns + c;
                // Only cells measured in both scans get a difference; the rest keep kNoValueFloat.
                if (at >= m_Values.size() || at >= reference.m_Values.size() || m_Values[at] == kNoValue ||
                    reference.m_Values[at] == kNoValue) {
                    continue;
                }
                // The offsets are added in the stored 16-bit width, as the levels are kept.
                const auto a = static_cast<int16_t>(m_Values[at] + ownOffset);
                const auto b = static_cast<int16_t>(reference.m_Values[at] + referenceOffset);
                if (!useCompensation) {
                    // For example, 480 with an offset of 2 against 450 with no offset gives (500 -
                    // 450) / 10 = 5.0.
                    result->m_FloatValues[at] = static_cast<float>((a - b) / 10.0);
                    continue;
                }
                int32_t ca = a;
                int32_t cb = b;
                // In this branch each scan compensates its own level with its own factors, unlike
                // the Zelt branch.
                GetCompensatedCellValue(a, r, c, ca);
                reference.GetCompensatedCellValue(b, r, c, cb);
                result->m_FloatValues[at] = static_cast<float>(ca / 10.0 - cb / 10.0);
            }
        }
        return result;
    }
    CSpatialDataAtom a = MakeAtom();
    CSpatialDataAtom b = MakeAtom();
    auto fill = [&](CSpatialDataAtom& atom, const std::vector<CZeltSpatialRecord>& records, float offset) {
        for (const CZeltSpatialRecord& record : records) {
            // The Zelt branch adds the offset without truncation, so 2.7 adds 27.
            float value = record.m_Value + 10.0F * offset;
            if (useCompensation) {
                int32_t compensated = 0;
                // Both scans' records are compensated with this scan's factors.
                GetCompensatedCellValue(TruncateToInt32(record.m_Value), record.m_Row, record.m_Column,
                                        compensated);
                value = static_cast<float>(compensated) + 10.0F * offset;
            }
            atom.SetValue(record.m_Row, record.m_Column, record.m_SubRow, record.m_SubColumn, value);
        }
    };
    fill(a, m_ZeltRecords, m_LevelOffset);
    fill(b, reference.m_ZeltRecords, reference.m_LevelOffset);
    // Only cells that both scans wrote inside both rectangles give records, each sub-cell holding
    // the difference divided by 10.
    const CellBounds bounds = CommonRecordBounds(m_ZeltRecords, reference.m_ZeltRecords);
    const int sub = static_cast<int>(a.GetSubRows());
    for (int r = bounds.m_FirstRow; r <= bounds.m_LastRow; ++r) {
        for (int c = bounds.m_FirstColumn; c <= bounds.m_LastColumn; ++c) {
            if (!a.HasCell(r, c) || !b.HasCell(r, c)) {
                continue;
            }
            for (int sr = 0; sr < sub; ++sr) {
                for (int sc = 0; sc < sub; ++sc) {
                    float va = 0.0F;
                    float vb = 0.0F;
                    a.GetValue(r, c, sr, sc, va);
                    b.GetValue(r, c, sr, sc, vb);
                    result->m_ZeltRecords.push_back(CZeltSpatialRecord{
                        static_cast<uint16_t>(r), static_cast<uint16_t>(c), static_cast<uint16_t>(sr),
                        static_cast<uint16_t>(sc), static_cast<float>((va - vb) / 10.0)});
                }
            }
        }
    }
    return result;
}

} // namespace orv
