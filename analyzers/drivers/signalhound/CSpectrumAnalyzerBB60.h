#pragma once

// The Signal Hound BB60A/C through its device library. Nothing goes to the device while the set-up
// runs: every setter, the pre-amplifier and the attenuator too, only records its value. The device is
// opened by CBB60Connection; the driver borrows its handle and holds its library.

#include "analyzers/drivers/CDeviceLibrarySpectrumAnalyzer.h"
#include "platform/vendor/BbApi.h"

#include <cstdint>
#include <memory>
#include <string>

namespace orv {

class CSpectrumAnalyzerBB60 : public CDeviceLibrarySpectrumAnalyzer {
public:
    static constexpr int32_t kMaxFetchCalls = 10;
    static constexpr double kMinimumSpanHz = 20.0;

    CSpectrumAnalyzerBB60();

    bool FindVisaConnection(CSAConnection* connection, int32_t driverID) override;
    std::string QueryIdentity() override;
    bool OpenConnection(const std::string& text) override;
    bool SetupSpectrumAnalyzer() override;
    bool SetPreAmp(bool on) override;
    bool SetAttenuation(float dB) override;
    bool SetUnit(const std::string& unit) override;
    bool SweepAndWait() override;
    const float* QueryScan() override;

    float GetAttenuation() const { return m_attenuation; }

private:
    bool HasDevice() override;
    std::string DeviceErrorText() override;
    bool PushConfiguration() override;
    int32_t StopAcquisition() override;

    std::shared_ptr<const vendor::BbApiLibrary> m_library;
    float m_attenuation = 0.0F;
};

} // namespace orv
