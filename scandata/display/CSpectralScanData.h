#pragma once

#include "scandata/display/CSpectrumScanData.h"
#include "scandata/scans/QSpectralPoint.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace orv {

class QDataReader;
class QDataWriter;

// A point held as a float level and four words: Zelt points (level, row, column, sub-row,
// sub-column; 12 bytes) and comparison results (the difference in dB, then zero words; 8 bytes for
// Mirt data, 12 for Zelt data).
struct CFloatSpectralPoint {
    float m_Amplitude = 0.0F;
    uint16_t m_Row = 0;
    uint16_t m_Column = 0;
    uint16_t m_SubRow = 0;
    uint16_t m_SubColumn = 0;

    bool operator==(const CFloatSpectralPoint& other) const = default;
};

// One spectrum for the views.
class CSpectralScanData : public CSpectrumScanData {
public:
    // How the points are held: 6-byte 16-bit points (Mirt), 12-byte float points (Zelt), or 8-byte
    // float points (a comparison result of Mirt data).
    enum : uint8_t { kMirtPoints = 0, kZeltPoints = 1, kMirtFloatPoints = 2 };

    CSpectralScanData() = default;
    ~CSpectralScanData() override;

    uint8_t UpdateLevelRange() override;

    std::unique_ptr<CSpectralScanData> Clone() const;
    void BuildSpectralSnapshot();
    int16_t EstimateNoiseFloor();
    bool PrepareCompensation();
    bool GetCompensatedValue(int32_t amplitude, uint32_t index, int32_t& out);
    bool CheckComparisonCompatibility(CSpectralScanData& other, std::string& reason);
    bool CheckOverlayCompatibility(CSpectralScanData& other, std::string& reason);
    // Null when the two cannot be compared (different scanner lines, no overlap, no step).
    std::unique_ptr<CSpectralScanData> CreateComparisonWith(CSpectralScanData& reference, uint8_t compensate);
    std::unique_ptr<CSpectralScanData> CreateOverlayWith(CSpectralScanData& other);
    // Clears the pattern and the probe-cell list, then marks each (row, column) pair.
    void SetProbeScanPattern(const std::vector<std::pair<uint16_t, uint16_t>>& pairs);

    void SetMirtPoints(std::vector<QSpectralPoint> points);
    void SetFloatPoints(std::vector<CFloatSpectralPoint> points, uint8_t format);
    uint8_t GetPointFormat() const { return m_PointFormat; }
    uint32_t GetPointBytes() const;
    // The point's level in tenths (float points as held).
    double GetPointAmplitude(uint32_t index) const;
    const std::vector<QSpectralPoint>& GetMirtPoints() const { return m_MirtPoints; }
    const std::vector<CFloatSpectralPoint>& GetFloatPoints() const { return m_FloatPoints; }

    // The bulk: the points, the probe cells, the measured frequencies and the probe pattern.
    void WriteBulk(QDataWriter& writer) const override;
    void ReadBulk(QDataReader& reader) override;
    void ReleaseBulk() override;
    uint64_t GetBulkBytes() const override;
    void WriteHeader(QDataWriter& writer) const override;
    void ReadHeader(QDataReader& reader) override;

    std::vector<std::pair<uint16_t, uint16_t>> m_ProbeCells;
    uint8_t m_CompensationTried = 0;
    uint8_t m_CompensationAvailable = 0;
    float m_CompensationReferenceLevel = 5.0F;
    std::vector<float> m_CorrectionFactors;
    uint32_t m_MinPointIndex = 0;
    uint32_t m_MaxPointIndex = 0;

protected:
    // The max-hold snapshot.
    void BuildPreparedTables() override { BuildSpectralSnapshot(); }

private:
    struct CommonRange {
        float m_Start = 0.0F;
        float m_Stop = 0.0F;
    };
    bool FindCommonRange(const CSpectralScanData& other, CommonRange& range) const;
    // The checks both comparison and overlay make: the same kind of data, and a step in both.
    bool CheckKindAndSteps(CSpectralScanData& other, std::string& reason);
    bool CheckOverlap(const CSpectralScanData& other, std::string& reason) const;
    std::unique_ptr<CSpectralScanData> MakeDerivedResult(float start, float stop) const;
    double CompensatedPointValue(uint32_t index, bool compensate, CSpectralScanData& factors,
                                 uint32_t factorIndex);

    uint8_t m_PointFormat = kMirtPoints;
    std::vector<QSpectralPoint> m_MirtPoints;
    std::vector<CFloatSpectralPoint> m_FloatPoints;
};

} // namespace orv
