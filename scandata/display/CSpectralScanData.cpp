/*
 * Holds one spectral scan's points in one of three formats: 16-bit Mirt points, float Mirt points,
 * or float Zelt points with sub-cells. The probe cells go with the points in the bulk, and the
 * compensation reference level and extreme point indices go in the header. SetMirtPoints and
 * SetFloatPoints both replace the points; each empties the other vector, resets m_PointCount and
 * forgets the frequency table. BuildSpectralSnapshot must follow any change of points, because it
 * fills the snapshot and the min/max values and indices that UpdateLevelRange reads. Comparison
 * and overlay results are new scans over the frequency range both inputs cover, with the two
 * inputs aligned point by point through FindStretch.
 */
#include "scandata/display/CSpectralScanData.h"

#include "core/QDataReader.h"
#include "core/QDataWriter.h"
#include "core/QException.h"
#include "core/UnitConversion.h"
#include "platform/log/InformationLog.h"
#include "scandata/containers/QSSSpectralSnapshot.h"
#include "scandata/display/CSpectralDataAtom.h"
#include "scandata/scans/ScanDataCompensation.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace orv {

namespace {

// How many points of a spectrum starting at `ownStart` lie in [start, stop) at `step`, and where the
// first of them is; clipped to the points the spectrum holds.
struct Stretch {
    uint32_t m_First = 0;
    uint32_t m_Count = 0;
};

// Both quotients are truncated toward zero. Example: start 100, stop 110, step 2, ownStart 96 and
// 20 points give count 5 and first 2, so points 2 to 6 are used.
Stretch FindStretch(float start, float stop, float step, float ownStart, uint32_t pointCount) {
    Stretch stretch;
    const double count = std::trunc(static_cast<double>((stop - start) / step));
    const double first = std::trunc(static_cast<double>((start - ownStart) / step));
    // The negated comparisons also send a NaN to the empty stretch. A range that begins before the
    // spectrum (negative first), or a count of 0 or less, gives no points.
    if (!(count > 0.0) || !(first >= 0.0) || first >= static_cast<double>(pointCount)) {
        return stretch;
    }
    stretch.m_First = static_cast<uint32_t>(first);
    // The count is cut so that first + count never passes pointCount. For example, first 18 of 20
    // points keeps at most 2.
    stretch.m_Count =
        static_cast<uint32_t>(std::min(count, static_cast<double>(pointCount - stretch.m_First)));
    return stretch;
}

} // namespace

CSpectralScanData::~CSpectralScanData() = default;

void CSpectralScanData::SetMirtPoints(std::vector<QSpectralPoint> points) {
    m_PointFormat = kMirtPoints;
    m_MirtPoints = std::move(points);
    m_FloatPoints.clear();
    m_PointCount = static_cast<uint32_t>(m_MirtPoints.size());
    ForgetFrequencyTable();
}

void CSpectralScanData::SetFloatPoints(std::vector<CFloatSpectralPoint> points, uint8_t format) {
    // Any format other than kMirtFloatPoints is stored as kZeltPoints, so 16-bit Mirt data has to
    // go through SetMirtPoints.
    m_PointFormat = format == kMirtFloatPoints ? kMirtFloatPoints : kZeltPoints;
    m_FloatPoints = std::move(points);
    m_MirtPoints.clear();
    m_PointCount = static_cast<uint32_t>(m_FloatPoints.size());
    ForgetFrequencyTable();
}

// The bulk is written as a format byte and a point count, then per point either 6 bytes (i16
// amplitude, row, column) or 12 bytes (f32 amplitude, row, column, sub-row, sub-column). The probe
// cell count follows, with 4 bytes per cell, then the common tail. ReadBulk reads in exactly this
// order.
void CSpectralScanData::WriteBulk(QDataWriter& writer) const {
    writer.WriteU8(m_PointFormat);
    if (m_PointFormat == kMirtPoints) {
        writer.WriteU32(static_cast<uint32_t>(m_MirtPoints.size()));
        for (const QSpectralPoint& point : m_MirtPoints) {
            writer.WriteI16(point.m_Amplitude);
            writer.WriteU16(point.m_Row);
            writer.WriteU16(point.m_Column);
        }
    } else {
        writer.WriteU32(static_cast<uint32_t>(m_FloatPoints.size()));
        for (const CFloatSpectralPoint& point : m_FloatPoints) {
            writer.WriteF32(point.m_Amplitude);
            writer.WriteU16(point.m_Row);
            writer.WriteU16(point.m_Column);
            writer.WriteU16(point.m_SubRow);
            writer.WriteU16(point.m_SubColumn);
        }
    }
    writer.WriteU32(static_cast<uint32_t>(m_ProbeCells.size()));
    for (const auto& [row, column] : m_ProbeCells) {
        writer.WriteU16(row);
        writer.WriteU16(column);
    }
    WriteBulkTail(writer);
}

void CSpectralScanData::ReadBulk(QDataReader& reader) {
    const uint8_t format = reader.ReadU8();
    // Only formats up to kMirtFloatPoints are accepted; every accepted format other than
    // kMirtPoints is read through the float branch.
    if (format > kMirtFloatPoints) {
        throw QIOException("CSpectralScanData::ReadBulk: unknown point format.");
    }
    uint32_t count = reader.ReadU32();
    std::vector<QSpectralPoint> mirt;
    std::vector<CFloatSpectralPoint> floats;
    if (format == kMirtPoints) {
        // The byte count is checked in 64 bits before the resize, so a corrupt count cannot wrap
        // around or allocate more points than the stream holds.
        reader.RequireRemaining(6 * static_cast<uint64_t>(count));
        mirt.resize(count);
        for (QSpectralPoint& point : mirt) {
            point.m_Amplitude = reader.ReadI16();
            point.m_Row = reader.ReadU16();
            point.m_Column = reader.ReadU16();
        }
    } else {
        reader.RequireRemaining(12 * static_cast<uint64_t>(count));
        floats.resize(count);
        for (CFloatSpectralPoint& point : floats) {
            point.m_Amplitude = reader.ReadF32();
            point.m_Row = reader.ReadU16();
            point.m_Column = reader.ReadU16();
            point.m_SubRow = reader.ReadU16();
            point.m_SubColumn = reader.ReadU16();
        }
    }
    count = reader.ReadU32();
    reader.RequireRemaining(4 * static_cast<uint64_t>(count));
    std::vector<std::pair<uint16_t, uint16_t>> cells(count);
    for (auto& [row, column] : cells) {
        row = reader.ReadU16();
        column = reader.ReadU16();
    }
    // Everything is read into locals and only assigned here, so a read that throws partway leaves
    // this scan's points, probe cells and tail as they were.
    BulkTail tail = ReadBulkTail(reader);
    if (format == kMirtPoints) {
        SetMirtPoints(std::move(mirt));
    } else {
        SetFloatPoints(std::move(floats), format);
    }
    m_ProbeCells = std::move(cells);
    TakeBulkTail(std::move(tail));
}

void CSpectralScanData::WriteHeader(QDataWriter& writer) const {
    CScanData::WriteHeader(writer);
    writer.WriteF32(m_CompensationReferenceLevel);
    writer.WriteU32(m_MinPointIndex);
    writer.WriteU32(m_MaxPointIndex);
}

void CSpectralScanData::ReadHeader(QDataReader& reader) {
    CScanData::ReadHeader(reader);
    m_CompensationReferenceLevel = reader.ReadF32();
    m_MinPointIndex = reader.ReadU32();
    m_MaxPointIndex = reader.ReadU32();
}

void CSpectralScanData::ReleaseBulk() {
    // Swapped with new vectors to give their memory back: clear(), and assigning `{}` (an empty
    // initializer list), keep the capacity.
    std::vector<QSpectralPoint>().swap(m_MirtPoints);
    std::vector<CFloatSpectralPoint>().swap(m_FloatPoints);
    m_PointCount = 0;
    std::vector<std::pair<uint16_t, uint16_t>>().swap(m_ProbeCells);
    ReleaseCommonBulk();
    ReleaseFrequencies();
    std::vector<float>().swap(m_CorrectionFactors);
    // Clearing the tried flag lets PrepareCompensation load the factors again once the bulk is
    // back.
    m_CompensationTried = 0;
    m_CompensationAvailable = 0;
    m_SpectralSnapshot.reset();
    m_SpectralAtom.reset();
    m_Prepared = 0;
}

uint64_t CSpectralScanData::GetBulkBytes() const {
    // Counted for the tables Prepare builds too (the snapshot's point and correction, the frequency
    // table), whether built yet or not, so that the count stays the same while the scan is whole.
    const uint64_t points = m_MirtPoints.capacity() * sizeof(QSpectralPoint) +
                            m_FloatPoints.capacity() * sizeof(CFloatSpectralPoint);
    // The count uses m_PointCount rather than the tables' sizes, so the amount is the same before
    // and after Prepare, and it drops only when ReleaseBulk zeroes the count.
    const uint64_t tables =
        static_cast<uint64_t>(m_PointCount) * (sizeof(QSpectralPoint) + 2 * sizeof(float));
    return points + tables + m_ProbeCells.capacity() * sizeof(std::pair<uint16_t, uint16_t>) +
           GetPatternBytes() + m_MeasuredFrequencies.capacity() * sizeof(QMeasuredFrequencyData::Entry) +
           m_CorrectionFactors.capacity() * sizeof(float);
}

uint32_t CSpectralScanData::GetPointBytes() const {
    // The bytes per point are 6 for Mirt, 8 for float Mirt and 12 for Zelt; for example, 1000 Zelt
    // points give 12000.
    const uint32_t size = m_PointFormat == kMirtPoints ? 6U : m_PointFormat == kMirtFloatPoints ? 8U : 12U;
    return size * m_PointCount;
}

// An index past the points reads as 0.0 rather than throwing.
double CSpectralScanData::GetPointAmplitude(uint32_t index) const {
    if (m_PointFormat == kMirtPoints) {
        return index < m_MirtPoints.size() ? m_MirtPoints[index].m_Amplitude : 0.0;
    }
    return index < m_FloatPoints.size() ? m_FloatPoints[index].m_Amplitude : 0.0;
}

void CSpectralScanData::BuildSpectralSnapshot() {
    m_SpectralSnapshot = std::make_unique<QSSSpectralSnapshot>(m_PointCount);
    m_SpectralSnapshot->SetFrequencyRange(m_StartFrequency, m_StopFrequency);
    // These seeds are replaced by the first point. With no points they remain, leaving min above
    // max, and the extreme indices and cells keep whatever they held before.
    m_MinValue = 10000.0F;
    m_MaxValue = -10000.0F;
    for (uint32_t i = 0; i < m_PointCount; ++i) {
        const double amplitude = GetPointAmplitude(i);
        uint16_t row = 0;
        uint16_t column = 0;
        if (m_PointFormat == kMirtPoints) {
            row = m_MirtPoints[i].m_Row;
            column = m_MirtPoints[i].m_Column;
        } else {
            row = m_FloatPoints[i].m_Row;
            column = m_FloatPoints[i].m_Column;
        }
        // The snapshot keeps 16-bit amplitudes, so float values are truncated here, while the
        // min/max search below uses the float value.
        m_SpectralSnapshot->SetPoint(i, TruncateToInt16(amplitude), row, column);
        const auto value = static_cast<float>(amplitude);
        // Strict comparisons keep the first point on ties: for amplitudes 3, 5, 5 the maximum
        // index is 1.
        if (value < m_MinValue) {
            m_MinValue = value;
            m_MinPointIndex = i;
            m_MinRow = row;
            m_MinColumn = column;
        }
        if (value > m_MaxValue) {
            m_MaxValue = value;
            m_MaxPointIndex = i;
            m_MaxRow = row;
            m_MaxColumn = column;
        }
    }
}

// Every point is read as a double whatever the format, and the estimate is both stored in
// m_NoiseFloor and returned.
int16_t CSpectralScanData::EstimateNoiseFloor() {
    std::vector<double> values(m_PointCount);
    for (uint32_t i = 0; i < m_PointCount; ++i) {
        values[i] = GetPointAmplitude(i);
    }
    m_NoiseFloor = EstimateNoiseFloorOfValues(values);
    return m_NoiseFloor;
}

bool CSpectralScanData::PrepareCompensation() {
    // When no compensation is asked for, this reports success without loading anything.
    if (m_ApplyCompensation == 0) {
        return true;
    }
    // The load runs through PrepareCompensationOnce with the tried and available flags. The loader
    // fills m_CorrectionFactors and m_CompensationReferenceLevel, using each point's row and
    // column taken from whichever vector the format fills.
    return PrepareCompensationOnce(m_CompensationTried, m_CompensationAvailable, [this] {
        const bool loaded = LoadSpectrumFactors(
            [this](uint32_t i) {
                if (m_PointFormat == kMirtPoints) {
                    return QPointCell{m_MirtPoints[i].m_Row, m_MirtPoints[i].m_Column};
                }
                return QPointCell{m_FloatPoints[i].m_Row, m_FloatPoints[i].m_Column};
            },
            m_CorrectionFactors, m_CompensationReferenceLevel);
        if (!loaded) {
            AddInformationMessage(0, "can't open the correction file for the spectral correction.");
        }
        return loaded;
    });
}

bool CSpectralScanData::GetCompensatedValue(int32_t amplitude, uint32_t index, int32_t& out) {
    // PrepareCompensation is passed in as a callback, so the factor load can be started from
    // inside the lookup instead of beforehand.
    return CompensateAtPoint(
        amplitude, index, [this] { return PrepareCompensation(); }, m_CorrectionFactors,
        m_CompensationReferenceLevel, out);
}

uint8_t CSpectralScanData::UpdateLevelRange() {
    // The extremes are truncated to integers and passed together with their point indices, so each
    // one is compensated with the factor of its own point.
    return UpdateShownLevels({TruncateToInt32(m_MinValue), m_MinPointIndex},
                             {TruncateToInt32(m_MaxValue), m_MaxPointIndex}, false,
                             [this](int32_t amplitude, uint32_t index, int32_t& out) {
                                 return GetCompensatedValue(amplitude, index, out);
                             });
}

// This is true only for a non-empty overlap: 100-200 and 150-300 give 150-200, while ranges that
// merely touch (stop equal to start) fail.
bool CSpectralScanData::FindCommonRange(const CSpectralScanData& other, CommonRange& range) const {
    range.m_Start = std::max(m_StartFrequency, other.m_StartFrequency);
    range.m_Stop = std::min(m_StopFrequency, other.m_StopFrequency);
    return range.m_Start < range.m_Stop;
}

bool CSpectralScanData::CheckKindAndSteps(CSpectralScanData& other, std::string& reason) {
    // Both steps are refreshed first, because the checks below and the later stretch lookups read
    // them.
    UpdateFrequencyStep();
    other.UpdateFrequencyStep();
    if ((m_IsZeltData != 0) != (other.m_IsZeltData != 0)) {
        reason = "--- no support for the scan data, Zelt scan data is not compatible with Mirt scan data.";
        return false;
    }
    // The common range is counted in steps: a step of 0 has no count.
    if (!(m_FrequencyStep > 0.0F) || !(other.m_FrequencyStep > 0.0F)) {
        reason = "--- no frequency step.";
        return false;
    }
    return true;
}

bool CSpectralScanData::CheckOverlap(const CSpectralScanData& other, std::string& reason) const {
    CommonRange range;
    if (!FindCommonRange(other, range)) {
        reason = "--- no frequrncy overlap.";
        return false;
    }
    return true;
}

bool CSpectralScanData::CheckComparisonCompatibility(CSpectralScanData& other, std::string& reason) {
    if (!CheckKindAndSteps(other, reason)) {
        return false;
    }
    // Exact float equality of the steps makes index i of both stretches the same frequency;
    // CheckOverlayCompatibility does not require this.
    if (m_FrequencyStep != other.m_FrequencyStep) {
        reason = "--- different resolution bandwidth.";
        return false;
    }
    return CheckOverlap(other, reason);
}

bool CSpectralScanData::CheckOverlayCompatibility(CSpectralScanData& other, std::string& reason) {
    return CheckKindAndSteps(other, reason) && CheckOverlap(other, reason);
}

// Every probe is reset to 0 and only the given cells are set, so cells missing from pairs stay
// off; a duplicate just sets the same probe twice.
void CSpectralScanData::SetProbeScanPattern(const std::vector<std::pair<uint16_t, uint16_t>>& pairs) {
    m_ProbeCells = pairs;
    m_ProbeScanPattern.SetAllProbes(0);
    for (const auto& [row, column] : pairs) {
        m_ProbeScanPattern.SetProbeAt(row, column, 1);
    }
}

// The result copies this scan's mediator, texts, area, probe grid and Zelt kind, but takes the
// given frequency range; the caller sets its points.
std::unique_ptr<CSpectralScanData> CSpectralScanData::MakeDerivedResult(float start, float stop) const {
    auto result = std::make_unique<CSpectralScanData>();
    result->m_Mediator = m_Mediator;
    CopyTextsTo(*result);
    result->m_DisplayFlags = m_DisplayFlags;
    result->m_DisplayFlags[0] = 1;
    result->m_DisplayFlags[1] = 1;
    result->m_DisplayFlags[2] = 0;
    result->m_ScanArea = m_ScanArea;
    result->SetProbeScanPatternSize(m_Rows, m_Columns);
    result->SetProbeScanPattern(m_ProbeCells);
    result->m_IsZeltData = m_IsZeltData;
    result->m_ZeltLevel = m_ZeltLevel;
    result->m_ScanKindReserved = m_ScanKindReserved;
    // The step of Zelt data is its resolution bandwidth: without it the result would have none.
    result->m_ResolutionBandwidth = m_ResolutionBandwidth;
    result->m_StartFrequency = start;
    result->m_StopFrequency = stop;
    return result;
}

// The value is truncated to an integer before compensation, so a float amplitude loses its
// fraction when compensated. The level offset is scaled by 10 to the amplitude's units, and
// CreateComparisonWith divides the difference back by 10.
double CSpectralScanData::CompensatedPointValue(uint32_t index, bool compensate, CSpectralScanData& factors,
                                                uint32_t factorIndex) {
    double value = GetPointAmplitude(index);
    if (compensate) {
        int32_t compensated = 0;
        factors.GetCompensatedValue(TruncateToInt32(value), factorIndex, compensated);
        value = compensated;
    }
    return value + 10.0 * static_cast<double>(m_LevelOffset);
}

std::unique_ptr<CSpectralScanData> CSpectralScanData::CreateComparisonWith(CSpectralScanData& reference,
                                                                           uint8_t compensate) {
    std::string reason;
    // The check is the overlay one, and both stretches below are found with this scan's step.
    if (!CheckOverlayCompatibility(reference, reason)) {
        return nullptr;
    }
    CommonRange range;
    FindCommonRange(reference, range);
    const float step = m_FrequencyStep;
    const Stretch own = FindStretch(range.m_Start, range.m_Stop, step, m_StartFrequency, m_PointCount);
    const Stretch theirs =
        FindStretch(range.m_Start, range.m_Stop, step, reference.m_StartFrequency, reference.m_PointCount);
    // Taking the shorter stretch keeps both indices inside their spectra: 5 own points and 4 of
    // theirs give 4 result points.
    const uint32_t n = std::min(own.m_Count, theirs.m_Count);

    auto result = MakeDerivedResult(range.m_Start, range.m_Stop);
    // The differences are already compensated or not, so the result is marked not to be
    // compensated again.
    result->m_ApplyCompensation = 0;
    // Only a value of exactly 1 asks for compensation. If the factors cannot be loaded, both scans
    // fall back to their raw values.
    const bool useCompensation = compensate == 1 && PrepareCompensation();
    const bool zelt = m_IsZeltData != 0;
    std::vector<CFloatSpectralPoint> points(n);
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t a = own.m_First + i;
        const uint32_t b = theirs.m_First + i;
        const double mine = CompensatedPointValue(a, useCompensation, *this, a);
        // Zelt references are corrected with this scan's factors (at the same frequency).
        const double other = zelt ? reference.CompensatedPointValue(b, useCompensation, *this, a)
                                  : reference.CompensatedPointValue(b, useCompensation, reference, b);
        // The difference is divided by 10, so 250 and 180 give 7.0. The result points keep cell
        // fields of 0.
        points[i].m_Amplitude = static_cast<float>((mine - other) / 10.0);
    }
    // The result always holds float points: Zelt data stays kZeltPoints and Mirt data becomes
    // kMirtFloatPoints.
    result->SetFloatPoints(std::move(points), zelt ? kZeltPoints : kMirtFloatPoints);
    result->BuildSpectralSnapshot();
    result->UpdateFrequencyStep();
    return result;
}

std::unique_ptr<CSpectralScanData> CSpectralScanData::CreateOverlayWith(CSpectralScanData& other) {
    std::string reason;
    if (!CheckOverlayCompatibility(other, reason)) {
        return nullptr;
    }
    CommonRange range;
    FindCommonRange(other, range);
    // Unlike the comparison, each scan uses its own step here, so point i of both stretches is the
    // same frequency only when the steps are equal.
    const Stretch own =
        FindStretch(range.m_Start, range.m_Stop, m_FrequencyStep, m_StartFrequency, m_PointCount);
    const Stretch theirs = FindStretch(range.m_Start, range.m_Stop, other.m_FrequencyStep,
                                       other.m_StartFrequency, other.m_PointCount);
    const uint32_t n = std::min(own.m_Count, theirs.m_Count);
    auto result = MakeDerivedResult(range.m_Start, range.m_Stop);
    double lowest = 0.0;
    double highest = 0.0;
    bool seen = false;
    // This tracks the lowest and highest of all values of both scans; the first value seeds both
    // extremes.
    auto note = [&](double value, bool atOrBeyond) {
        if (!seen) {
            lowest = value;
            highest = value;
            seen = true;
            return;
        }
        if (atOrBeyond ? value <= lowest : value < lowest) {
            lowest = value;
        }
        if (atOrBeyond ? value >= highest : value > highest) {
            highest = value;
        }
    };
    const bool zelt = m_IsZeltData != 0;
    std::vector<double> values(n);
    for (uint32_t i = 0; i < n; ++i) {
        const double a = GetPointAmplitude(own.m_First + i);
        const double b = other.GetPointAmplitude(theirs.m_First + i);
        note(a, zelt);
        note(b, zelt);
        // Each result point takes the higher of the two scans at that position.
        values[i] = std::max(a, b);
    }
    // With two or more points, the first two are overwritten by the overall lowest and highest.
    // For example, a = (3, 8, 5) and b = (4, 2, 9) give maxima (4, 8, 9), which become (2, 9, 9).
    if (n > 1) {
        values[0] = lowest;
        values[1] = highest;
    }
    if (zelt) {
        std::vector<CFloatSpectralPoint> points(n);
        for (uint32_t i = 0; i < n; ++i) {
            points[i].m_Amplitude = static_cast<float>(values[i]);
        }
        result->SetFloatPoints(std::move(points), kZeltPoints);
    } else {
        std::vector<QSpectralPoint> points(n);
        for (uint32_t i = 0; i < n; ++i) {
            // Mirt results are truncated back to 16-bit amplitudes.
            points[i].m_Amplitude = TruncateToInt16(values[i]);
        }
        result->SetMirtPoints(std::move(points));
    }
    result->BuildSpectralSnapshot();
    result->UpdateFrequencyStep();
    return result;
}

std::unique_ptr<CSpectralScanData> CSpectralScanData::Clone() const {
    auto copy = std::make_unique<CSpectralScanData>();
    // The points are copied through the setters, so the format and point count are set with them.
    // The measured frequencies are copied after the setters, and the snapshot and step are rebuilt
    // from the copied points rather than copied.
    CopyScanFieldsTo(*copy);
    copy->SetProbeScanPattern(m_ProbeCells);
    if (m_PointFormat == kMirtPoints) {
        copy->SetMirtPoints(m_MirtPoints);
    } else {
        copy->SetFloatPoints(m_FloatPoints, m_PointFormat);
    }
    copy->m_MeasuredFrequencies = m_MeasuredFrequencies;
    copy->BuildSpectralSnapshot();
    copy->UpdateFrequencyStep();
    return copy;
}

} // namespace orv
