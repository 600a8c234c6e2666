/*
 * Adapts the DSA driver to the RIGOL RSA. The constructor passes the RSA row to the base and then
 * swaps in ";"-ended texts. Frequencies go out as whole Hz through WholeHz and are read back with
 * QueryMhz in its whole-Hz form. The set-up times a short sweep followed by a preset to fix
 * m_waitMode, which SweepAndWait later uses to choose its wait, and then ensures the
 * spectrum-analyser mode. Timing B and the gate come from the FSL tables, and timing A is a 100 ms
 * pause.
 */
#include "analyzers/drivers/rigol/CSpectrumAnalyzerRSA.h"

#include "analyzers/drivers/rs/CSpectrumAnalyzerFSL.h"
#include "platform/CLocale.h"
#include "platform/clock/Clock.h"

#include <chrono>
#include <cmath>

namespace orv {

namespace {

RigolModelRow RsaRow() {
    // 801 points at first, at most 10001, at least 101, a 50 µs gate, and "GatedSweep" as the
    // sweep mode.
    return {"RIGOL RSA", 801, 10001, 101, 50, 0.00001, "GatedSweep"};
}

// The RSA's own texts; a single sweep needs no command of its own.
constexpr ScpiCommandTexts kRsaTexts{
    .referenceLevel = {":Display:Window:Trace:y:RLevel ", " ;\n"},
    .attenuation = {":POW:Attenuation ", ";\n"},
    .unit = {":UNIT:POWER ", " ;\n"},
    .detectorPositive = "DET POS;\n",
    .markerCountOn = ":Calculate:Marker1:FCount on;\n",
    .markerCountOff = ":Calculate:Marker1:FCount off;\n",
    .markPeak = ":CALCulate:MARKer1:MAXimum:MAX;\n",
    .referenceLevelQuery = ":DISPlay:WINdow:TRACe:Y:RLevel?;\n",
    .markerQuery = ":Calculate:Marker1:X?;\n",
    .peakLevelQuery = ":Calculate:Marker1:Y?;\n",
    .sweepTimeQuery = ":Sweep:Time?;\n",
    .sweepPointsQuery = ":Sweep:Points?;\n",
};

std::string WholeHzText(const char* head, float mhz) {
    // A ":Frequency:Span " head with 100 MHz gives ":Frequency:Span 100000000;\n".
    return FormatC("%s%lld;\n", head, static_cast<long long>(CSpectrumAnalyzerRSA::WholeHz(mhz)));
}

} // namespace

CSpectrumAnalyzerRSA::CSpectrumAnalyzerRSA() : CSpectrumAnalyzerDSA(RsaRow()) {
    // Runs after the base constructor has installed the RIGOL texts, so these replace them.
    UseCommandTexts(kRsaTexts);
}

int64_t CSpectrumAnalyzerRSA::WholeHz(float mhz) {
    // 100 MHz is exact in single precision and returns 100000000. The cast truncates toward zero.
    const float hz = HzOf(mhz);
    // Far beyond any analyser; what does not fit is no frequency at all.
    if (!std::isfinite(hz) || std::fabs(hz) >= 9.0e18f) {
        return 0;
    }
    return static_cast<int64_t>(hz);
}

bool CSpectrumAnalyzerRSA::SetupSpectrumAnalyzer() {
    // A short sweep, then a preset behind a "*WAI": an instrument that holds the preset until the
    // sweep is done keeps the writes waiting its 0.5 s.
    for (const char* command :
         {"FREQ:CENTER 200 MHz\n", "FREQ:SPAN 100 MHz\n", "BAND 120 kHz\n", "SWE:TIME 0.5\n"}) {
        // The results of these writes are not checked; only the time taken afterwards counts.
        WriteCommand(command);
    }
    const Clock::TimePoint start = ClockNow();
    WriteCommand("INIT; *WAI\n");
    WriteCommand("*RST\n");
    // The clock covers "INIT; *WAI" and "*RST". If they take 600 ms the mode becomes 1, and 200 ms
    // gives 0.
    m_waitMode = ElapsedMilliseconds(start) >= kWaitModeMs ? 1 : 0;
    if (!SendVerified("*CLS;\n")) {
        return false;
    }
    // The mode is switched only when the instrument reports something other than "SA".
    if (QueryInstrumentMode() != "SA" && !SelectAnalyzerMode()) {
        return false;
    }
    return SendVerifiedAll({":CONFigure:SANalyzer;\n", ":DISP:ENAB ON;\n", ":CAL:AUTO OFF;\n",
                            ":TRIGger:SEQuence:SOURce Immediate;\n"});
}

bool CSpectrumAnalyzerRSA::SelectAnalyzerMode() {
    // Sent with only its status checked. Completion is confirmed by the poll that follows.
    if (!SendStatusOnly("INST:SEL \"SA\"; *WAI;\n")) {
        return false;
    }
    // Asked again each round until the instrument reports the switch done; bounded, and the user is
    // asked at the bound.
    if (!PollUntilOne("*OPC?\n", true)) {
        return false;
    }
    // After the pause, a failed error check clears m_commandValid.
    ClockSleep(std::chrono::milliseconds(kModeSwitchPauseMs));
    if (!PassesErrorCheck()) {
        m_commandValid = 0;
        return false;
    }
    return true;
}

bool CSpectrumAnalyzerRSA::SetPreAmp(bool on) {
    // Recorded before sending, so the state changes even when the send fails.
    m_preAmpState = on ? 1 : 0;
    return SendVerified(on ? ":SENSe:POWer:RF:GAIN:STATe 1;\n" : ":SENSe:POWer:RF:GAIN:STATe 0;\n");
}

bool CSpectrumAnalyzerRSA::SetInternalTriger(int32_t /*internal*/) {
    return SendVerified(":TRIGger:SEQuence:SOURce Immediate;\n");
}

bool CSpectrumAnalyzerRSA::SetAutoSweep(int32_t on) {
    // Zero sends nothing and reports success.
    return on == 0 || SendVerified(":Sweep:Time:Auto on;\n");
}

bool CSpectrumAnalyzerRSA::SetSweepTimeMs(int32_t ms) {
    // Unlike the DSA form, no last sweep time is recorded.
    return SendVerified(FormatC("Sweep:Time %f;\n", static_cast<double>(ms) / 1000.0));
}

bool CSpectrumAnalyzerRSA::SetSweepPoints(int32_t count) {
    return SendSweepPointsWith({":Sweep:Points ", ";\n"}, ClampSweepPoints(count), false);
}

bool CSpectrumAnalyzerRSA::SetSpectralSweepPoints(int32_t /*count*/) {
    // The count is ignored; spectral sweeps always use 5 points.
    return SendSweepPointsWith({":Sweep:Points ", ";\n"}, 5, false);
}

bool CSpectrumAnalyzerRSA::SetSpan(float mhz) {
    return SendVerified(WholeHzText(":Frequency:Span ", mhz));
}

float CSpectrumAnalyzerRSA::ReadSpan() {
    // The reply is read in the whole-Hz form and returned in MHz.
    return QueryMhz(":Frequency:Span?;\n", HzForm::Whole);
}

bool CSpectrumAnalyzerRSA::SetResolution(float mhz) {
    // The RBW and the video bandwidth get the same whole-Hz value.
    return SendVerifiedAll(
        {WholeHzText(":SENSe:BANDwidth:RESolution ", mhz), WholeHzText(":Bandwidth:Video ", mhz)});
}

float CSpectrumAnalyzerRSA::ReadResolution() {
    return QueryMhz("SENSe:BANDwidth:RESolution?;\n", HzForm::Whole);
}

bool CSpectrumAnalyzerRSA::SetCenterFrequency(float mhz) {
    return SendVerified(WholeHzText(":SENSe:FREQuency:CENTer ", mhz));
}

float CSpectrumAnalyzerRSA::ReadCenterFrequency() {
    return QueryMhz(":Frequency:Center?;\n", HzForm::Whole);
}

bool CSpectrumAnalyzerRSA::SetTraceFormat() {
    return SendVerifiedAll({":FORMAT:DATA REAL, 32;\n", ":FORMAT:BORD SWAP;\n"});
}

bool CSpectrumAnalyzerRSA::SweepAndWait() {
    // Both the single-sweep switch and "INIT" must succeed before any wait.
    if (!SetContinuousSweep(true) || !SendStatusOnly("INIT\n")) {
        return false;
    }
    // A wait mode of 1, found by the set-up, selects the operation-complete wait; otherwise the
    // general completion wait is used.
    if (m_waitMode != 0) {
        WaitForOperationComplete();
    } else {
        WaitForCompletion();
    }
    // A negative status from the wait clears m_commandValid and fails the sweep.
    if (m_lastStatus < 0) {
        m_commandValid = 0;
        return false;
    }
    return true;
}

const float* CSpectrumAnalyzerRSA::QueryScan() {
    return ReadTraceBlockAfter("TRACE? trace1\n");
}

int32_t CSpectrumAnalyzerRSA::GetRbwTimingA(float /*rbw*/) {
    // A fixed 100 ms pause. The RBW is ignored and the timing is always 0.
    ClockSleep(std::chrono::milliseconds(100));
    return 0;
}

int32_t CSpectrumAnalyzerRSA::GetRbwTimingB(float rbw) {
    return CSpectrumAnalyzerFSL::FslRbwTables().timingB.Apply(rbw, m_scanSetup);
}

int32_t CSpectrumAnalyzerRSA::GetGateLength(float rbw) {
    // Stored in m_gateLength. GetGateDelay returns m_gateHold instead.
    m_gateLength = CSpectrumAnalyzerFSL::FslRbwTables().gateLength.Apply(rbw, m_scanSetup);
    return m_gateLength;
}

} // namespace orv
