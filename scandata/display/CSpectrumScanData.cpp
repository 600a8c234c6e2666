/*
 * Works out the frequencies and shown levels that spectral and spectral/spatial scans share. Point
 * frequencies come from InterpolateScanFrequency and are cached in a table that GetFrequency fills
 * again after its size stops matching the point count. Prepare runs once until TakeBulkTail clears
 * the flag. The derived kinds wrap LoadSpectrumFactors and CompensateAtPoint, and
 * UpdateShownLevels turns the level range into the display unit.
 */
#include "scandata/display/CSpectrumScanData.h"

#include "core/QDataReader.h"
#include "core/QDataWriter.h"
#include "core/UnitConversion.h"
#include "scandata/scans/ScanDataCompensation.h"

namespace orv {

// Without entries the points are evenly spaced: start 100, step 10, index 3 gives 130. Otherwise
// the entries, taken in ascending index order, act as anchors, and the first anchor is (0, start).
// Start 100 with one entry (10, 200) gives index 5 the value 100 + 100 * 5 / 10 = 150.
float InterpolateScanFrequency(uint32_t index, float start, float stop, float step, uint32_t pointCount,
                               const std::vector<QMeasuredFrequencyData::Entry>& entries) {
    if (entries.empty()) {
        return start + static_cast<float>(index) * step;
    }
    int64_t previousIndex = 0;
    float previousFrequency = start;
    for (const QMeasuredFrequencyData::Entry& entry : entries) {
        if (index <= entry.m_Index) {
            // An entry at the previous anchor's index, such as one at index 0, would make the
            // division by zero, so its frequency is answered as it is.
            if (entry.m_Index == previousIndex) {
                return entry.m_Frequency;
            }
            return previousFrequency +
                   (entry.m_Frequency - previousFrequency) *
                       static_cast<float>(static_cast<int64_t>(index) - previousIndex) /
                       static_cast<float>(static_cast<int64_t>(entry.m_Index) - previousIndex);
        }
        previousIndex = entry.m_Index;
        previousFrequency = entry.m_Frequency;
    }
    // Past the last entry, the stop frequency is the anchor at index pointCount. With entry (10,
    // 200), pointCount 20 and stop 300, index 15 gives 250. A last entry already at pointCount
    // would divide by zero, so the stop is answered instead.
    if (static_cast<int64_t>(pointCount) == previousIndex) {
        return stop;
    }
    return previousFrequency + (stop - previousFrequency) *
                                   static_cast<float>(static_cast<int64_t>(index) - previousIndex) /
                                   static_cast<float>(static_cast<int64_t>(pointCount) - previousIndex);
}

float SpectralFrequencyStep(const CScanData& scan) {
    // Zelt data and a single point use the bandwidth. Otherwise the span is split evenly: 100 to
    // 200 over 11 points gives a step of 10.
    if (scan.m_IsZeltData != 0 || scan.m_PointCount < 2) {
        return scan.m_ResolutionBandwidth;
    }
    return (scan.m_StopFrequency - scan.m_StartFrequency) / static_cast<float>(scan.m_PointCount - 1);
}

float LookUpScanFrequency(const CScanData& scan, int32_t index,
                          const std::vector<QMeasuredFrequencyData::Entry>& measured,
                          std::vector<float>& table) {
    if (index < 0) {
        return scan.m_StartFrequency;
    }
    const uint32_t count = scan.m_PointCount;
    if (static_cast<uint32_t>(index) >= count) {
        return scan.m_StopFrequency;
    }
    // The table is checked only by its size, so changing the step alone does not rebuild it.
    if (table.size() != count) {
        table.resize(count);
        for (uint32_t i = 0; i < count; ++i) {
            table[i] = InterpolateScanFrequency(i, scan.m_StartFrequency, scan.m_StopFrequency,
                                                scan.m_FrequencyStep, count, measured);
        }
    }
    return table[static_cast<uint32_t>(index)];
}

int32_t CompensateSpectralLevel(const CScanData& scan, int32_t value, float referenceLevel, float factor) {
    QScanCompensationSettings settings;
    if (!scan.GetCompensationSettings(settings)) {
        return value;
    }
    // The limit is the reference level in tenths above the noise floor. Reference 5 dB over a
    // floor of -900 gives -849.5 before truncation. ApplyCompensationFactor gets whether the value
    // lies at or below that limit.
    const int32_t limit =
        TruncateToInt32(10.0F * referenceLevel + 0.5F + static_cast<float>(scan.m_NoiseFloor));
    return ApplyCompensationFactor(value, settings.m_Mode, value <= limit, factor);
}

void CSpectrumScanData::Prepare() {
    // The flag is set before building, so a nested call made while the tables are built returns at
    // once.
    if (m_Prepared != 0) {
        return;
    }
    m_Prepared = 1;
    BuildPreparedTables();
    UpdateFrequencyStep();
    FillDescriptionTexts();
}

float CSpectrumScanData::GetFrequency(int32_t index) {
    return LookUpScanFrequency(*this, index, m_MeasuredFrequencies, m_Frequencies);
}

void CSpectrumScanData::UpdateFrequencyStep() {
    m_FrequencyStep = SpectralFrequencyStep(*this);
}

void CSpectrumScanData::SetMeasuredFrequencies(std::vector<QMeasuredFrequencyData::Entry> entries) {
    m_MeasuredFrequencies = std::move(entries);
    m_Frequencies.clear();
}

void CSpectrumScanData::ReleaseFrequencies() {
    // Swapped with new vectors to give their memory back: clear() keeps the capacity.
    std::vector<QMeasuredFrequencyData::Entry>().swap(m_MeasuredFrequencies);
    std::vector<float>().swap(m_Frequencies);
}

void CSpectrumScanData::WriteBulkTail(QDataWriter& writer) const {
    writer.WriteU32(static_cast<uint32_t>(m_MeasuredFrequencies.size()));
    for (const QMeasuredFrequencyData::Entry& entry : m_MeasuredFrequencies) {
        writer.WriteU32(entry.m_Index);
        writer.WriteF32(entry.m_Frequency);
    }
    WriteCommonBulk(writer);
}

CSpectrumScanData::BulkTail CSpectrumScanData::ReadBulkTail(QDataReader& reader) {
    BulkTail tail;
    const uint32_t count = reader.ReadU32();
    // The product is widened to 64 bits so that 8 * count cannot wrap for large counts. The check
    // comes before resize, so a count the remaining bytes cannot hold is caught before the vector
    // is sized.
    reader.RequireRemaining(8 * static_cast<uint64_t>(count));
    tail.m_Measured.resize(count);
    for (QMeasuredFrequencyData::Entry& entry : tail.m_Measured) {
        entry.m_Index = reader.ReadU32();
        entry.m_Frequency = reader.ReadF32();
    }
    tail.m_Common = ReadCommonBulk(reader);
    return tail;
}

// Clearing m_Prepared makes the next Prepare rebuild for the new bulk.
void CSpectrumScanData::TakeBulkTail(BulkTail tail) {
    TakeCommonBulk(std::move(tail.m_Common));
    SetMeasuredFrequencies(std::move(tail.m_Measured));
    m_Prepared = 0;
}

bool CSpectrumScanData::LoadSpectrumFactors(const std::function<QPointCell(uint32_t)>& pointCell,
                                            std::vector<float>& factors, float& referenceLevel) {
    QScanCompensationSettings settings;
    // referenceLevel is written only on success. When either the settings or the factor list fail,
    // the set's name is noted as missing.
    if (!GetCompensationSettings(settings) ||
        !LoadPointFactors(settings.m_CorrectionSetName, m_PointCount, m_StartFrequency, m_StopFrequency,
                          m_Columns, pointCell, factors)) {
        NoteMissingCorrectionList(settings.m_CorrectionSetName);
        return false;
    }
    referenceLevel = settings.m_ReferenceLevel;
    return true;
}

bool CSpectrumScanData::CompensateAtPoint(int32_t amplitude, uint32_t index,
                                          const std::function<bool()>& prepare,
                                          const std::vector<float>& factors, const float& referenceLevel,
                                          int32_t& out) {
    // Setting out first means a failed preparation answers the amplitude unchanged. A point past
    // the loaded factors gets factor 0.
    out = amplitude;
    if (!prepare()) {
        return false;
    }
    // Read only now: preparing sets the factors and the reference level.
    const float factor = index < factors.size() ? factors[index] : 0.0F;
    out = CompensateSpectralLevel(*this, amplitude, referenceLevel, factor);
    return true;
}

uint8_t
CSpectrumScanData::UpdateShownLevels(LevelAt low, LevelAt high, bool offsetAfterUnit,
                                     const std::function<bool(int32_t, uint32_t, int32_t&)>& compensate) {
    QScanCompensationSettings settings;
    // Without compensation settings the flag is 0. Any flag other than 1 shows the stored range
    // and is returned as it is.
    const uint8_t flag = GetCompensationSettings(settings) ? settings.m_CompensatedRange : uint8_t{0};
    const int unit = m_Mediator != nullptr ? m_Mediator->GetSpectralDisplayUnit() : kAmplitudeUnitStored;
    const auto offset = static_cast<float>(TruncateToInt32(m_LevelOffset));
    const auto shown = [&](float level) {
        return offsetAfterUnit ? ConvertAmplitudeToUnit(level, unit) + offset
                               : ConvertAmplitudeToUnit(level + offset, unit);
    };
    if (flag != 1) {
        m_MinLevelShown = shown(m_MinValue);
        m_MaxLevelShown = shown(m_MaxValue);
        return flag;
    }
    int32_t lowShown = 0;
    int32_t highShown = 0;
    // Only the high level's success decides the answer. The low level is shown from whatever
    // compensate left in lowShown, which starts at 0.
    compensate(low.level, low.index, lowShown);
    const bool result = compensate(high.level, high.index, highShown);
    m_MinLevelShown = shown(static_cast<float>(lowShown));
    m_MaxLevelShown = shown(static_cast<float>(highShown));
    return result ? 1 : 0;
}

} // namespace orv
