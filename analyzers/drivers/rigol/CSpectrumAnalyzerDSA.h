#pragma once

// The RIGOL DSA series. Commands end in a bare line feed and carry frequencies in Hz ("%f" of the
// MHz value times 1,000,000 formed in single precision); every set is a guarded send and every read a
// guarded read over the RIGOL status check, which asks the error queue only under "-LogSAErrors". The
// sweep runs free (no gate at any RBW) and the trace is the REAL,32 block of ":Trace? trace1".

#include "analyzers/drivers/scpi/CScpiSpectrumAnalyzer.h"

#include <cstdint>
#include <string>

namespace orv {

// The constants of one RIGOL or SIGLENT model (RBW in MHz).
struct RigolModelRow {
    const char* logName; // ends the OpenConnection log lines
    int32_t pointCount;  // the initial point count
    int32_t maxPoints;
    int32_t minPoints;
    int32_t gateLength; // microseconds
    double minRbw;
    const char* sweepMode; // GetSweepMode
};

class CSpectrumAnalyzerDSA : public CScpiSpectrumAnalyzer {
public:
    CSpectrumAnalyzerDSA();

    bool OpenConnection(const std::string& text) override;
    bool CheckStatus() override;
    std::string GetSweepMode() override { return m_row.sweepMode; }
    bool SetupSpectrumAnalyzer() override;
    bool SetPreAmp(bool on) override;
    bool SetInternalTriger(int32_t internal) override;
    bool SetAutoSweep(int32_t on) override;
    bool SetSweepTimeMs(int32_t ms) override;
    bool SetSweepTimeFloat(float ms) override;
    bool SetSweepPoints(int32_t count) override;
    bool SetSpectralSweepPoints(int32_t count) override;
    bool SetSpan(float mhz) override;
    bool SetResolution(float mhz) override;
    bool SetCenterFrequency(float mhz) override;
    bool SetTraceFormat() override;
    bool SweepAndWait() override;
    bool TriggeredSweep() override { return SweepAndWait(); }
    const float* QueryScan() override;
    void WaitSettle(float rbw) override;
    int32_t GetRbwTimingA(float rbw) override;
    int32_t GetRbwTimingB(float rbw) override;
    int32_t GetGateLength(float rbw) override;
    int32_t GetGateDelay() override { return m_gateLength; }
    int32_t GetRbwValueB(float rbw) override;
    int32_t GetCellsPerSweep(float rbw) override;
    int32_t GetPointsPerCell() override { return 1; }
    bool IsNarrowRbw() override { return true; }

    const RigolModelRow& GetModelRow() const { return m_row; }
    int32_t GetStoredGateLength() const { return m_gateLength; }

    // The sweep-point clamp: above the maximum or negative gives the maximum, else at least the minimum.
    int32_t ClampSweepPoints(int32_t count) const;
    // MHz to Hz as the instrument is told: the product in single precision ("%f" for 0.0001 MHz is
    // "100.000000", where a double product would give "100.000005").
    static float HzOf(float mhz) { return mhz * 1.0e6f; }

protected:
    explicit CSpectrumAnalyzerDSA(RigolModelRow row);

    // The trace block after `query`, kept in the raw block, tested against the instrument-error flag
    // only.
    const float* ReadTraceBlockAfter(const std::string& query);

    RigolModelRow m_row;
    int32_t m_gateLength = 0;
    int32_t m_gateHold = 0;
};

} // namespace orv
