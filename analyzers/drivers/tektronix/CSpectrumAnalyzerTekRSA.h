#pragma once

// The Tektronix RSA through its device library. The library keeps the connected device as its own
// state, so no call carries a handle. Most settings are recorded and pushed in one pass before the
// next trace; the pre-amplifier, the attenuator and the preset go to the device at once. Span and
// RBW are clamped to the limits the device reports.
//
// A push whose calls the device refused fails the sweep; a trace that is not ready in time, or of
// another length than asked, is a failed read: no trace is handed out.

#include "analyzers/drivers/CDeviceLibrarySpectrumAnalyzer.h"
#include "platform/vendor/RsaApi.h"

#include <cstdint>
#include <memory>
#include <string>

namespace orv {

class CSpectrumAnalyzerTekRSA : public CDeviceLibrarySpectrumAnalyzer {
public:
    static constexpr int32_t kTraceReadyTimeoutMs = 5000;
    static constexpr int32_t kTraceReadySliceMs = 100;
    static constexpr const char* kConnectionLostText = "Connection to the Tektronix has been lost!";
    static constexpr const char* kUnknownErrorText = "The Tektronix driver encountered an unknown error.";

    CSpectrumAnalyzerTekRSA();

    bool FindVisaConnection(CSAConnection* connection, int32_t driverID) override;
    std::string QueryIdentity() override;
    // True when the bound connection holds a connected device; no VISA call.
    bool OpenConnection(const std::string& text) override;
    bool SetupSpectrumAnalyzer() override;
    bool SetPreAmp(bool on) override;
    bool SetAttenuation(float dB) override;
    bool SetSpan(float mhz) override;
    bool SetResolution(float mhz) override;
    bool SetMarkerCount(bool on) override;
    bool SweepAndWait() override;
    const float* QueryScan() override;

    bool IsMarkerCounterOn() const { return m_markerCounterOn != 0; }

private:
    enum class Limit { Span, Rbw };

    bool HasDevice() override;
    std::string DeviceErrorText() override;
    // Every call made; the first refused call's status is reported.
    bool PushConfiguration() override;
    int32_t StopAcquisition() override;
    // The value clamped to the device's limits of that kind, MHz (unclamped when they cannot be read).
    float Clamped(float mhz, Limit limit);
    const float* FailedRead(const std::string& reason);

    std::shared_ptr<const vendor::RsaApiLibrary> m_library;
    uint8_t m_markerCounterOn = 0;
};

} // namespace orv
