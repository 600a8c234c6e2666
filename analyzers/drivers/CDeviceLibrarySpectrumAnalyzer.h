#pragma once

// What the analysers read through a maker's device library share: the set-up's values are recorded
// and the configuration marked changed, and the whole configuration is pushed in one pass before the
// next trace (or the point count) is taken. A push that fails stays marked changed, so the next sweep
// pushes again instead of reading from a half-configured device. Traces come in dBm and leave in
// dBuV (+107); the peak marker is found in the last trace taken. A device error is logged and shown
// to the user once the engine's device lock is released.

#include "analyzers/CSpectrumAnalyzer.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace orv {

class CDeviceLibrarySpectrumAnalyzer : public CSpectrumAnalyzer {
public:
    static constexpr double kDbmToDbuv = 107.0;
    // The libraries' status of a call that succeeded.
    static constexpr int32_t kNoDeviceError = 0;
    static constexpr const char* kDeviceSweepEndedLogLine =
        "Spectrum analyzer: the sweep a Stop left the device busy with was ended.";

    bool CheckStatus() override;
    std::string GetSweepMode() override { return "Probes"; }
    int32_t ReadSweepPoints() override;
    bool SetSpan(float mhz) override;
    float ReadSpan() override { return m_span; }
    bool SetResolution(float mhz) override;
    float ReadResolution() override { return m_rbw; }
    bool SetCenterFrequency(float mhz) override;
    float ReadCenterFrequency() override { return m_centre; }
    bool SetReferenceLevel(float level) override;
    float ReadReferenceLevel() override { return m_referenceLevel; }
    bool MarkPeak() override;
    float ReadMarkerFrequency(int32_t /*marker*/) override { return m_peakFrequency; }
    float ReadPeakAmplitude() override { return m_peakAmplitude; }

    int32_t GetDeviceStatus() const { return m_deviceStatus; }
    bool IsConfigurationChanged() const { return m_configurationChanged != 0; }
    double GetTraceStart() const { return m_traceStart; }
    double GetBinSize() const { return m_binSize; }

protected:
    // `traceUnitsPerMhz`: what one MHz is in the unit the library gives the trace's start and bin size.
    CDeviceLibrarySpectrumAnalyzer(double highestFrequency, double traceUnitsPerMhz);

    void MarkChanged() { m_configurationChanged = 1; }
    // True when the library of a bound, connected device is at hand; otherwise logs and fails.
    virtual bool HasDevice() = 0;
    // The text the user is shown for the device status kept.
    virtual std::string DeviceErrorText() = 0;
    // Pushes the whole configuration; false (the failure reported through Checked) when a call failed.
    virtual bool PushConfiguration() = 0;
    // The library's own end of the device's acquisition (its status); only called with a device.
    virtual int32_t StopAcquisition() = 0;
    // The device was set sweeping for a trace (SweepStarted) and the trace was not taken
    // (SweepTaken): a Stop that gives the wait up ends it with StopAcquisition, and the next sweep
    // pushes the whole configuration again, which starts the device anew.
    void SweepStarted() { m_sweepLeftRunning = true; }
    void SweepTaken() { m_sweepLeftRunning = false; }
    bool IsSweepLeftRunning() override { return m_sweepLeftRunning; }
    bool AbortSweep() override;

    // Stores a call's status and checks it.
    bool Checked(int32_t status);
    // Pushes the configuration when it changed; false when the push failed (it stays changed).
    bool ApplySettings();
    // Room for the current point count in the trace array, in whole blocks; the room's size.
    size_t MakeTraceRoom();
    // The `size` values just read turned from dBm into dBuV; the trace is the last one taken.
    void TakeTraceInDbuv(size_t size);

    uint8_t m_configurationChanged = 1;
    int32_t m_deviceStatus = kNoDeviceError;
    float m_referenceLevel = 0.0F;
    float m_centre = 3000.0044F;
    float m_span = 100.0F;
    float m_rbw = 0.1F;
    double m_traceStart = 0.0;
    double m_binSize = 0.0;
    float m_peakFrequency = 0.0F;
    float m_peakAmplitude = -10000.0F;
    // The trace array holds a measurement of the current point count.
    bool m_traceValid = false;

private:
    double m_traceUnitsPerMhz;
    bool m_sweepLeftRunning = false;
};

} // namespace orv
