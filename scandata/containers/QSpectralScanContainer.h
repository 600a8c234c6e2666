#pragma once

#include "core/TypeIds.h"
#include "scandata/containers/QSimpleScanContainer.h"
#include "scandata/scans/QMeasuredFrequencyData.h"
#include "scandata/scans/QSpectralScan.h"

#include <memory>

namespace orv {

// The container of a spectral scan node: one spectrum, into which the records of a run are merged
// (maximum hold or running average) once it holds data, or which each record replaces.
//
// Stored body: the stored level range (two 32-bit floats). The range read back is not the stored
// range: that is computed again from the spectrum on first use. While the container holds no
// spectrum to compute it from (a loaded project lists its scans with the node, not here), the body
// is written back with the range it was read with. The spectrum itself travels in the node's scan
// file.
class QSpectralScanContainer : public QSimpleScanContainer {
public:
    QSpectralScanContainer();
    ~QSpectralScanContainer() override;

    void WriteBody(QDataWriter& writer) const override;
    void ReadBody(QDataReader& reader) override;
    uint16_t GetTypeID() const override { return kTypeSpectralScanContainer; }
    uint32_t GetBodySize() const override { return 8; }

    // While spectral compensation is on and the spectrum is not corrected yet, the previous range
    // is returned and the range stays stale.
    void GetLevelRange(float* low, float* high, const QProbeScanPattern* pattern = nullptr,
                       const QFrequencyBucketList* selection = nullptr) override;
    const QSpectralScanInterface* GetSpectralScan() override { return m_SpectralScan.get(); }
    void StartNewScan() override;
    void AddScanData(QTransportContainer& transport, bool mergeMaximum, bool mergeAverage) override;
    void ClearScanData() override;
    QDataPacket* GetScanPacket() override { return m_SpectralScan.get(); }

    QSpectralScan& GetSpectralScanRecord() { return *m_SpectralScan; }
    // Project storage puts the spectrum read from the scan file in place.
    void SetSpectralScanRecord(std::unique_ptr<QSpectralScan> record);

private:
    void ForgetReadRange();

    QMeasuredFrequencyData m_SweepFrequencies;
    // The range the body was read with; forgotten once the spectrum changes.
    float m_ReadLow = 0.0F;
    float m_ReadHigh = 0.0F;
    std::unique_ptr<QSpectralScan> m_SpectralScan;
};

} // namespace orv
