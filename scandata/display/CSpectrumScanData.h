#pragma once

// What spectral and spectral/spatial scan data share: a spectrum's frequencies, from the start, stop
// and step or from the frequencies measured after the scan, and the order of preparing the data for
// the views.

#include "scandata/display/CScanData.h"
#include "scandata/scans/QMeasuredFrequencyData.h"
#include "scandata/scans/ScanDataCompensation.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace orv {

class QDataReader;
class QDataWriter;

// The frequency table that spectral scan data build from start, step and measured frequencies.
float InterpolateScanFrequency(uint32_t index, float start, float stop, float step, uint32_t pointCount,
                               const std::vector<QMeasuredFrequencyData::Entry>& entries);
// The point spacing of a spectrum: the resolution bandwidth for Zelt data or fewer than two points,
// else the span over the gaps between the points.
float SpectralFrequencyStep(const CScanData& scan);
// The frequency of point `index` of a spectrum (its start below 0, its stop at or past the last
// point); `table` is built again from the measured frequencies when it does not match the points.
float LookUpScanFrequency(const CScanData& scan, int32_t index,
                          const std::vector<QMeasuredFrequencyData::Entry>& measured,
                          std::vector<float>& table);
// The level (tenths) as the Preferences node's compensation mode shows it with the given factor
// (dB); mode 2 leaves levels up to the reference level (dB) above the scan's noise floor.
int32_t CompensateSpectralLevel(const CScanData& scan, int32_t value, float referenceLevel, float factor);

class CSpectrumScanData : public CScanData {
public:
    // Once: the kind's own tables, the frequency step, the description texts.
    void Prepare() final;
    // index < 0: the start; index >= points: the stop; else the point's frequency.
    float GetFrequency(int32_t index) final;
    uint32_t GetCount() const final { return static_cast<uint32_t>(m_MeasuredFrequencies.size()); }
    void UpdateFrequencyStep();
    // Frequencies measured after the scan; the frequency table is built again from them.
    void SetMeasuredFrequencies(std::vector<QMeasuredFrequencyData::Entry> entries);

    std::vector<QMeasuredFrequencyData::Entry> m_MeasuredFrequencies;

protected:
    CSpectrumScanData() = default;

    // The tables Prepare builds before the step: the max-hold spectrum, the peak map.
    virtual void BuildPreparedTables() = 0;
    // The points changed: the frequency table is built again at the next look-up.
    void ForgetFrequencyTable() { m_Frequencies.clear(); }
    // Gives back the memory of the measured frequencies and the table.
    void ReleaseFrequencies();
    // What follows each kind's own part of the bulk: the measured frequencies (a count, then index
    // and frequency each), then the probe pattern and the texts. Read whole before anything is
    // taken, so that a short or corrupt bulk leaves the scan as it was.
    struct BulkTail {
        std::vector<QMeasuredFrequencyData::Entry> m_Measured;
        CommonBulk m_Common;
    };
    void WriteBulkTail(QDataWriter& writer) const;
    static BulkTail ReadBulkTail(QDataReader& reader);
    // Taken after the kind's own part: the scan is prepared again at its next look.
    void TakeBulkTail(BulkTail tail);

    // The per-point factors of the Preferences node's correction set, each point read at the cell
    // `pointCell` gives, and the set's reference level; false (a missing list noted) when they could
    // not be loaded.
    bool LoadSpectrumFactors(const std::function<QPointCell(uint32_t)>& pointCell,
                             std::vector<float>& factors, float& referenceLevel);

    // `amplitude` compensated by point `index`'s factor against the reference level, once `prepare`
    // has made the factors and the level ready; left as it is (false) when it could not.
    bool CompensateAtPoint(int32_t amplitude, uint32_t index, const std::function<bool()>& prepare,
                           const std::vector<float>& factors, const float& referenceLevel, int32_t& out);
    // A level and the point it stands at.
    struct LevelAt {
        int32_t level = 0;
        uint32_t index = 0;
    };
    // UpdateLevelRange for both kinds: the lowest and highest value when the compensated range is off,
    // else `low` and `high` compensated at their points (1 when the compensation was there).
    // `offsetAfterUnit` adds the level offset to the converted level instead of before converting.
    uint8_t UpdateShownLevels(LevelAt low, LevelAt high, bool offsetAfterUnit,
                              const std::function<bool(int32_t, uint32_t, int32_t&)>& compensate);

private:
    std::vector<float> m_Frequencies; // built on the first GetFrequency
};

} // namespace orv
