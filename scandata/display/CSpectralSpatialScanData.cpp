/*
 * Turns the per-cell spectra of a spectral/spatial scan into two views, and saves, restores,
 * measures and copies that data. The units are the input: one per probed cell, each holding Mirt
 * 16-bit or Zelt float levels. BuildCellData folds them into a max-hold spectrum, which keeps the
 * highest level at each point and the cell that gave it. It also folds them into a peak map, which
 * keeps each cell's highest level and that level's frequency. It then records the extremes of
 * both. The two compensation paths read these built tables, so they only give factors after
 * BuildCellData has run. ReleaseBulk drops the units, the tables and the factors, and clears the
 * compensation flags so they can be prepared again.
 */
#include "scandata/display/CSpectralSpatialScanData.h"

#include "core/QDataReader.h"
#include "core/QDataWriter.h"
#include "core/QException.h"
#include "core/UnitConversion.h"
#include "platform/log/InformationLog.h"
#include "scandata/containers/QSSSpatialSnapshot.h"
#include "scandata/containers/QSSSpectralSnapshot.h"
#include "scandata/display/CSpatialDataAtom.h"
#include "scandata/display/CSpectralDataAtom.h"
#include "scandata/display/CSpectralScanData.h"
#include "scandata/scans/ScanDataCompensation.h"

#include <algorithm>

namespace orv {

namespace {
// The spatial factors form a kFactorStride by kFactorStride grid, with the factor for a cell at
// row * kFactorStride + column.
constexpr uint32_t kFactorStride = CSpatialScanData::kFactorStride;
}

CSpectralSpatialScanData::~CSpectralSpatialScanData() = default;

// Reads the float list for Zelt data and the 16-bit list otherwise. The strict comparison keeps
// the earliest index on a tie. The frequency is the start plus index times resolution bandwidth:
// with a start of 100, a bandwidth of 0.5 and the peak at index 4, it is 102. An empty unit
// returns false and is left unchanged.
bool CSpectralSpatialScanData::FindUnitPeak(_SpectralSpatialScanDataUnit& unit) const {
    const bool zelt = m_IsZeltData != 0;
    const uint32_t count = unit.GetPointCount(zelt);
    if (count == 0) {
        return false;
    }
    uint32_t at = 0;
    float peak = zelt ? unit.m_ZeltAmplitudes[0] : static_cast<float>(unit.m_Amplitudes[0]);
    for (uint32_t i = 1; i < count; ++i) {
        const float value = zelt ? unit.m_ZeltAmplitudes[i] : static_cast<float>(unit.m_Amplitudes[i]);
        if (value > peak) {
            peak = value;
            at = i;
        }
    }
    unit.m_PeakLevel = peak;
    unit.m_PeakFrequency = m_StartFrequency + static_cast<float>(at) * m_ResolutionBandwidth;
    return true;
}

// Compares against the running extremes that BuildCellData resets to 10000 and -10000, so the
// first unit sets both. Strict comparisons keep the earlier cell on ties.
void CSpectralSpatialScanData::NotePeak(const _SpectralSpatialScanDataUnit& unit) {
    if (unit.m_PeakLevel < m_LowestPeak) {
        m_LowestPeak = unit.m_PeakLevel;
        m_LowestPeakRow = unit.m_Row;
        m_LowestPeakColumn = unit.m_Column;
    }
    if (unit.m_PeakLevel > m_HighestPeak) {
        m_HighestPeak = unit.m_PeakLevel;
        m_HighestPeakRow = unit.m_Row;
        m_HighestPeakColumn = unit.m_Column;
    }
}

// Mirt data returns 0 when there is no snapshot or the index is past its points.
double CSpectralSpatialScanData::GetMaxHoldAmplitude(uint32_t index) const {
    if (m_IsZeltData != 0) {
        return m_SpectralAtom != nullptr ? m_SpectralAtom->GetAmplitude(index) : 0.0;
    }
    if (m_SpectralSnapshot == nullptr || index >= m_SpectralSnapshot->GetPointCount()) {
        return 0.0;
    }
    return m_SpectralSnapshot->GetRawAmplitude(index);
}

// Needs m_PointCount set first. With no points, the max-hold extremes stay at 10000 and -10000, so
// the overall range falls back to the peak extremes.
void CSpectralSpatialScanData::FinishRange() {
    m_LowestMaxHold = 10000.0F;
    m_HighestMaxHold = -10000.0F;
    for (uint32_t i = 0; i < m_PointCount; ++i) {
        const auto value = static_cast<float>(GetMaxHoldAmplitude(i));
        if (value < m_LowestMaxHold) {
            m_LowestMaxHold = value;
            m_LowestMaxHoldIndex = i;
        }
        if (value > m_HighestMaxHold) {
            m_HighestMaxHold = value;
            m_HighestMaxHoldIndex = i;
        }
    }
    m_MinValue = std::min(m_LowestPeak, m_LowestMaxHold);
    m_MaxValue = std::max(m_HighestPeak, m_HighestMaxHold);
}

// The peak extremes are reset here so that NotePeak in either path starts fresh.
void CSpectralSpatialScanData::BuildCellData() {
    m_LowestPeak = 10000.0F;
    m_HighestPeak = -10000.0F;
    if (m_IsZeltData != 0) {
        BuildZeltCellData();
    } else {
        BuildMirtCellData();
    }
}

void CSpectralSpatialScanData::BuildMirtCellData() {
    m_SpatialSnapshot = std::make_unique<QSSSpatialSnapshot>(m_Rows, m_Columns);
    // Cells that no unit reaches, or whose unit has no points, keep kNoValue.
    m_SpatialSnapshot->Fill(kNoValue);
    bool first = true;
    for (const auto& unitPointer : m_Units) {
        _SpectralSpatialScanDataUnit& unit = *unitPointer;
        // Every unit marks its cell as probed, even one with no points.
        m_ProbeScanPattern.SetProbeAt(unit.m_Row, unit.m_Column, 1);
        const uint32_t count = unit.GetPointCount(false);
        if (m_SpectralSnapshot == nullptr) {
            // The max-hold spectrum takes its size from the first unit.
            m_SpectralSnapshot = std::make_unique<QSSSpectralSnapshot>(count);
        }
        // The max-hold spectrum has the first cell's points: another count has no point-by-point match.
        if (count == m_SpectralSnapshot->GetPointCount()) {
            for (uint32_t i = 0; i < count; ++i) {
                const int16_t amplitude = unit.m_Amplitudes[i];
                // The first matching unit is copied outright, since the new snapshot holds no
                // levels yet. After that, only a strictly higher level replaces a point, so ties
                // keep the earlier cell.
                if (first || amplitude > m_SpectralSnapshot->GetRawAmplitude(i)) {
                    m_SpectralSnapshot->SetPoint(i, amplitude, unit.m_Row, unit.m_Column);
                }
            }
            first = false;
        }
        if (!FindUnitPeak(unit)) {
            continue;
        }
        // A unit outside the grid stays out of the map but still counts toward the peak extremes
        // below.
        if (unit.m_Row < m_Rows && unit.m_Column < m_Columns) {
            m_SpatialSnapshot->SetCell(unit.m_Row, unit.m_Column, TruncateToInt16(unit.m_PeakLevel),
                                       unit.m_PeakFrequency);
        }
        NotePeak(unit);
    }
    // Zero when there were no units at all.
    m_PointCount = m_SpectralSnapshot != nullptr ? m_SpectralSnapshot->GetPointCount() : 0;
    FinishRange();
    // The noise floor is estimated from the max-hold levels. Only the Mirt path sets it; the Zelt
    // path leaves m_NoiseFloor as it was.
    std::vector<double> values(m_PointCount);
    for (uint32_t i = 0; i < m_PointCount; ++i) {
        values[i] = GetMaxHoldAmplitude(i);
    }
    m_NoiseFloor = EstimateNoiseFloorOfValues(values);
}

// Builds the same two views for Zelt data, using atoms in place of snapshots. The map also carries
// each unit's sub-row and sub-column.
void CSpectralSpatialScanData::BuildZeltCellData() {
    m_SpatialAtom = std::make_unique<CSpatialDataAtom>(
        static_cast<int16_t>(m_Rows), static_cast<int16_t>(m_Columns), static_cast<int8_t>(m_ZeltLevel));
    bool first = true;
    for (const auto& unitPointer : m_Units) {
        _SpectralSpatialScanDataUnit& unit = *unitPointer;
        m_ProbeScanPattern.SetProbeAt(unit.m_Row, unit.m_Column, 1);
        const uint32_t count = unit.GetPointCount(true);
        if (m_SpectralAtom == nullptr) {
            m_SpectralAtom = std::make_unique<CSpectralDataAtom>(count);
        }
        // Words 2 and 3 of the unit give its sub-cell, and the spectrum atom narrows them to 8
        // bits.
        const uint16_t subRow = unit.m_Words[2];
        const uint16_t subColumn = unit.m_Words[3];
        if (count == m_SpectralAtom->GetPointCount()) {
            for (uint32_t i = 0; i < count; ++i) {
                const float amplitude = unit.m_ZeltAmplitudes[i];
                if (first || amplitude > m_SpectralAtom->GetAmplitude(i)) {
                    m_SpectralAtom->SetAmplitude(i, amplitude);
                    m_SpectralAtom->SetRow(i, unit.m_Row);
                    m_SpectralAtom->SetColumn(i, unit.m_Column);
                    m_SpectralAtom->SetSubRow(i, static_cast<uint8_t>(subRow));
                    m_SpectralAtom->SetSubColumn(i, static_cast<uint8_t>(subColumn));
                }
            }
            first = false;
        }
        if (!FindUnitPeak(unit)) {
            continue;
        }
        // The peak level is truncated to a 16-bit whole number before it is stored as a float.
        m_SpatialAtom->SetValue(unit.m_Row, unit.m_Column, subRow, subColumn,
                                static_cast<float>(TruncateToInt16(unit.m_PeakLevel)));
        m_SpatialAtom->SetSecondValue(unit.m_Row, unit.m_Column, subRow, subColumn, unit.m_PeakFrequency);
        NotePeak(unit);
    }
    m_PointCount = m_SpectralAtom != nullptr ? m_SpectralAtom->GetPointCount() : 0;
    FinishRange();
}

// The order of the fields is the file format, and ReadBulk reads them back in exactly this order.
// Each point list is written as a count followed by the points.
void CSpectralSpatialScanData::WriteBulk(QDataWriter& writer) const {
    writer.WriteU32(static_cast<uint32_t>(m_Units.size()));
    for (const auto& unit : m_Units) {
        writer.WriteU16(unit->m_Row);
        writer.WriteU16(unit->m_Column);
        writer.WriteF32(unit->m_PeakLevel);
        writer.WriteF32(unit->m_PeakFrequency);
        writer.WriteU16(unit->m_CellWord3);
        writer.WriteF32(unit->m_CellValue);
        for (uint16_t word : unit->m_Words) {
            writer.WriteU16(word);
        }
        writer.WriteU32(unit->m_Word1);
        writer.WriteU32(unit->m_Word2);
        writer.WriteU32(static_cast<uint32_t>(unit->m_Amplitudes.size()));
        for (int16_t amplitude : unit->m_Amplitudes) {
            writer.WriteI16(amplitude);
        }
        writer.WriteU32(static_cast<uint32_t>(unit->m_ZeltAmplitudes.size()));
        for (float amplitude : unit->m_ZeltAmplitudes) {
            writer.WriteF32(amplitude);
        }
    }
    WriteBulkTail(writer);
}

void CSpectralSpatialScanData::ReadBulk(QDataReader& reader) {
    // The fixed fields of a unit, before its two point counts.
    constexpr uint64_t kUnitFixedBytes = 2 + 2 + 4 + 4 + 2 + 4 + 4 * 2 + 4 + 4;
    const uint32_t count = reader.ReadU32();
    // Each unit needs at least its 34 fixed bytes plus two 4-byte counts, 42 in all. The count is
    // checked against the remaining data before the unit list is allocated.
    reader.RequireRemaining((kUnitFixedBytes + 8) * static_cast<uint64_t>(count));
    std::vector<std::unique_ptr<_SpectralSpatialScanDataUnit>> units(count);
    for (auto& unit : units) {
        unit = std::make_unique<_SpectralSpatialScanDataUnit>();
        unit->m_Row = reader.ReadU16();
        unit->m_Column = reader.ReadU16();
        unit->m_PeakLevel = reader.ReadF32();
        unit->m_PeakFrequency = reader.ReadF32();
        unit->m_CellWord3 = reader.ReadU16();
        unit->m_CellValue = reader.ReadF32();
        for (uint16_t& word : unit->m_Words) {
            word = reader.ReadU16();
        }
        unit->m_Word1 = reader.ReadU32();
        unit->m_Word2 = reader.ReadU32();
        uint32_t points = reader.ReadU32();
        // Each point list's count is checked against the remaining bytes, 2 per 16-bit level and 4
        // per float, before the list is resized.
        reader.RequireRemaining(2 * static_cast<uint64_t>(points));
        unit->m_Amplitudes.resize(points);
        for (int16_t& amplitude : unit->m_Amplitudes) {
            amplitude = reader.ReadI16();
        }
        points = reader.ReadU32();
        reader.RequireRemaining(4 * static_cast<uint64_t>(points));
        unit->m_ZeltAmplitudes.resize(points);
        for (float& amplitude : unit->m_ZeltAmplitudes) {
            amplitude = reader.ReadF32();
        }
    }
    // The units and the tail are built in locals and only put in place once all of it has been
    // read. If a read throws part way, the current bulk stays as it was.
    BulkTail tail = ReadBulkTail(reader);
    m_Units = std::move(units);
    TakeBulkTail(std::move(tail));
}

// Writes the base header, then the flags and the recorded extremes, so the level range is known
// without the bulk. ReadHeader reads the fields in the same order.
void CSpectralSpatialScanData::WriteHeader(QDataWriter& writer) const {
    CScanData::WriteHeader(writer);
    writer.WriteU8(m_ThirdFlag);
    writer.WriteU32(m_ApplySpectralSpatialCompensation);
    writer.WriteU32(m_CellCount);
    writer.WriteU8(m_Completed);
    for (float value : {m_SpectralReferenceLevel, m_SpatialCompensationLimit, m_LowestPeak, m_HighestPeak}) {
        writer.WriteF32(value);
    }
    for (uint16_t value : {m_LowestPeakRow, m_LowestPeakColumn, m_HighestPeakRow, m_HighestPeakColumn}) {
        writer.WriteU16(value);
    }
    writer.WriteF32(m_LowestMaxHold);
    writer.WriteF32(m_HighestMaxHold);
    writer.WriteU32(m_LowestMaxHoldIndex);
    writer.WriteU32(m_HighestMaxHoldIndex);
}

void CSpectralSpatialScanData::ReadHeader(QDataReader& reader) {
    CScanData::ReadHeader(reader);
    m_ThirdFlag = reader.ReadU8();
    m_ApplySpectralSpatialCompensation = reader.ReadU32();
    m_CellCount = reader.ReadU32();
    m_Completed = reader.ReadU8();
    for (float* value :
         {&m_SpectralReferenceLevel, &m_SpatialCompensationLimit, &m_LowestPeak, &m_HighestPeak}) {
        *value = reader.ReadF32();
    }
    for (uint16_t* value : {&m_LowestPeakRow, &m_LowestPeakColumn, &m_HighestPeakRow, &m_HighestPeakColumn}) {
        *value = reader.ReadU16();
    }
    m_LowestMaxHold = reader.ReadF32();
    m_HighestMaxHold = reader.ReadF32();
    m_LowestMaxHoldIndex = reader.ReadU32();
    m_HighestMaxHoldIndex = reader.ReadU32();
}

void CSpectralSpatialScanData::ReleaseBulk() {
    // Swapped with new vectors to give their memory back: clear() keeps the capacity.
    std::vector<std::unique_ptr<_SpectralSpatialScanDataUnit>>().swap(m_Units);
    ReleaseFrequencies();
    std::vector<float>().swap(m_SpectralFactors);
    std::vector<float>().swap(m_SpatialFactors);
    ReleaseCommonBulk();
    // Clearing the tried flags lets compensation be loaded again once the bulk is back. Clearing
    // m_Prepared lets the tables be rebuilt.
    m_SpectralCompensationTried = 0;
    m_SpectralCompensationAvailable = 0;
    m_SpatialCompensationTried = 0;
    m_SpatialCompensationAvailable = 0;
    m_FullComposite.reset();
    m_UserComposite.reset();
    m_SpectralSnapshot.reset();
    m_SpatialSnapshot.reset();
    m_SpectralAtom.reset();
    m_SpatialAtom.reset();
    m_Prepared = 0;
}

// Counts list capacity rather than size, so reserved but unused memory is included.
uint64_t CSpectralSpatialScanData::GetUnitBytes(const _SpectralSpatialScanDataUnit& unit) {
    // The unit, its pointer in the list and its two point lists.
    return sizeof(_SpectralSpatialScanDataUnit) + sizeof(void*) +
           unit.m_Amplitudes.capacity() * sizeof(int16_t) + unit.m_ZeltAmplitudes.capacity() * sizeof(float);
}

// The estimate uses m_PointCount and the grid size even when the tables are absent. For example, a
// 10 by 20 grid adds 200 times (2 + 8) = 2000 bytes.
uint64_t CSpectralSpatialScanData::GetBulkBytes() const {
    uint64_t bytes = 0;
    for (const auto& unit : m_Units) {
        bytes += GetUnitBytes(*unit);
    }
    // The max-hold spectrum (a point and a correction per point) and the peak map (a value, a
    // frequency and a correction per cell) Prepare builds, whether built yet or not.
    bytes += static_cast<uint64_t>(m_PointCount) * (sizeof(QSpectralPoint) + 2 * sizeof(float)) +
             static_cast<uint64_t>(m_Rows) * m_Columns * (sizeof(int16_t) + 2 * sizeof(float));
    return bytes + m_MeasuredFrequencies.capacity() * sizeof(QMeasuredFrequencyData::Entry) +
           m_SpectralFactors.capacity() * sizeof(float) + m_SpatialFactors.capacity() * sizeof(float) +
           GetPatternBytes();
}

// Gives false at once when compensation is off. The tried and available flags passed in are the
// ones ReleaseBulk clears. A point with no spectrum data maps to an empty cell.
bool CSpectralSpatialScanData::PrepareSpectralCompensation() {
    if (m_ApplySpectralSpatialCompensation == 0) {
        return false;
    }
    return PrepareCompensationOnce(m_SpectralCompensationTried, m_SpectralCompensationAvailable, [this] {
        return LoadSpectrumFactors(
            [this](uint32_t i) {
                // Each point is corrected at the cell that gave its maximum.
                if (m_IsZeltData != 0) {
                    return m_SpectralAtom != nullptr
                               ? QPointCell{m_SpectralAtom->GetRow(i), m_SpectralAtom->GetColumn(i)}
                               : QPointCell{};
                }
                if (m_SpectralSnapshot == nullptr || i >= m_SpectralSnapshot->GetPointCount()) {
                    return QPointCell{};
                }
                const QSpectralPoint& point = m_SpectralSnapshot->GetPoints()[i];
                return QPointCell{point.m_Row, point.m_Column};
            },
            m_SpectralFactors, m_SpectralReferenceLevel);
    });
}

// Loads one factor per cell into the grid, which starts zeroed. If the settings or factors cannot
// be had, the grid is released, the missing list is noted and a message is logged.
bool CSpectralSpatialScanData::PrepareSpatialCompensation() {
    if (m_ApplySpectralSpatialCompensation == 0) {
        return false;
    }
    return PrepareCompensationOnce(m_SpatialCompensationTried, m_SpatialCompensationAvailable, [this] {
        QScanCompensationSettings settings;
        m_SpatialFactors.assign(static_cast<size_t>(kFactorStride) * kFactorStride, 0.0F);
        const bool loaded =
            GetCompensationSettings(settings) &&
            LoadCellFactors(
                settings.m_CorrectionSetName, m_ProbeScanPattern, m_Rows, m_Columns,
                [this](uint16_t row, uint16_t column) {
                    // Each cell is corrected at the frequency of its own peak.
                    if (m_IsZeltData == 0) {
                        if (m_SpatialSnapshot == nullptr || row >= m_SpatialSnapshot->GetRowCount() ||
                            column >= m_SpatialSnapshot->GetColumnCount()) {
                            return 0.0F;
                        }
                        return m_SpatialSnapshot->GetFrequency(row, column);
                    }
                    if (m_SpatialAtom == nullptr) {
                        return 0.0F;
                    }
                    // One count is used for both sub-rows and sub-columns. The first sub-cell, in
                    // row order, that holds a frequency is used.
                    const auto sub = static_cast<int>(m_SpatialAtom->GetSubRows());
                    for (int sr = 0; sr < sub; ++sr) {
                        for (int sc = 0; sc < sub; ++sc) {
                            float frequency = 0.0F;
                            if (m_SpatialAtom->GetSecondValue(row, column, sr, sc, frequency) &&
                                frequency != CSpatialDataAtom::kNoValue) {
                                return frequency;
                            }
                        }
                    }
                    return 0.0F;
                },
                m_SpatialFactors);
        if (!loaded) {
            std::vector<float>().swap(m_SpatialFactors);
            NoteMissingCorrectionList(settings.m_CorrectionSetName);
            AddInformationMessage(0, "can't open the correction file for the spectral/spatial correction.");
            return false;
        }
        // For example, a noise floor of -800 and a reference level of 5 give a limit of -750.
        m_SpatialCompensationLimit = static_cast<float>(m_NoiseFloor) + 10.0F * settings.m_ReferenceLevel;
        return true;
    });
}

// The factors are prepared through the callback, so they load on the first call that needs them.
bool CSpectralSpatialScanData::GetCompensatedSpectralValue(int32_t amplitude, uint32_t index, int32_t& out) {
    return CompensateAtPoint(
        amplitude, index, [this] { return PrepareSpectralCompensation(); }, m_SpectralFactors,
        m_SpectralReferenceLevel, out);
}

bool CSpectralSpatialScanData::GetCompensatedSpatialValue(int32_t value, uint16_t row, uint16_t column,
                                                          int32_t& out) {
    // Set before the check, so a false return still leaves the input level in out.
    out = value;
    if (!PrepareSpatialCompensation()) {
        return false;
    }
    // A cell beyond the factor grid has no factor, which leaves its level as it is.
    const float factor = row < kFactorStride && column < kFactorStride && !m_SpatialFactors.empty()
                             ? m_SpatialFactors[static_cast<size_t>(row) * kFactorStride + column]
                             : 0.0F;
    // Against the spectral reference level, 5.0 until the spectral compensation has been prepared.
    out = CompensateSpectralLevel(*this, value, m_SpectralReferenceLevel, factor);
    return true;
}

// Passes the max-hold extremes that FinishRange found, each as a level and its index. The levels
// are truncated to 32-bit whole numbers and each is put through the spectral compensation.
uint8_t CSpectralSpatialScanData::UpdateLevelRange() {
    return UpdateShownLevels(
        {TruncateToInt32(GetMaxHoldAmplitude(m_LowestMaxHoldIndex)), m_LowestMaxHoldIndex},
        {TruncateToInt32(GetMaxHoldAmplitude(m_HighestMaxHoldIndex)), m_HighestMaxHoldIndex}, true,
        [this](int32_t amplitude, uint32_t index, int32_t& out) {
            return GetCompensatedSpectralValue(amplitude, index, out);
        });
}

std::unique_ptr<CSpectralSpatialScanData> CSpectralSpatialScanData::Clone() const {
    auto copy = std::make_unique<CSpectralSpatialScanData>();
    CloneInto(*copy);
    return copy;
}

// Deep-copies each unit with its processed mark cleared, then rebuilds the tables on the copy
// rather than copying them. The factors are not copied, so the copy prepares its own. Compensation
// is switched on in the copy whatever the source had.
void CSpectralSpatialScanData::CloneInto(CSpectralSpatialScanData& copy) const {
    CopyScanFieldsTo(copy);
    copy.m_MeasuredFrequencies = m_MeasuredFrequencies;
    copy.m_ThirdFlag = m_ThirdFlag;
    copy.m_Units.reserve(m_Units.size());
    for (const auto& unit : m_Units) {
        copy.m_Units.push_back(std::make_unique<_SpectralSpatialScanDataUnit>(*unit));
        copy.m_Units.back()->m_Processed = 0;
    }
    copy.BuildCellData();
    copy.m_ApplySpectralSpatialCompensation = 1;
    copy.UpdateFrequencyStep();
}

} // namespace orv
