/*
 * Builds the RIGOL DSA driver on the SCPI base. The constructor installs the RIGOL command texts
 * and takes the point count, gate length and smallest RBW from a model row. Every setter then goes
 * through the base's verified sends, with frequencies formatted by Hz(). The status check reads
 * "SYST:ERR?" only when the log-errors switch is set. Timing A and the gate length are borrowed
 * from the FSV3 tables, and timing B comes from a local table. A trace is read as a REAL,32 block
 * after ":Trace? trace1", bounded by the stored point count.
 */
#include "analyzers/drivers/rigol/CSpectrumAnalyzerDSA.h"

#include "analyzers/AnalyzerSwitches.h"
#include "analyzers/CVisaConnection.h"
#include "analyzers/drivers/rs/CSpectrumAnalyzerFSV3.h"
#include "platform/CLocale.h"
#include "platform/clock/Clock.h"
#include "platform/log/InformationLog.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <utility>

namespace orv {

namespace {

using namespace visa;
using R = RbwComparison;

const RbwRuleTable& TimingB() {
    // Built once on the first call and shared by every later call. Its rules compare the RBW for
    // equality, so only the four listed RBWs get 3, 10, 21 or 50.
    static const RbwRuleTable table(
        {{R::Equal, 0.003f, 3}, {R::Equal, 0.001f, 10}, {R::Equal, 0.0003f, 21}, {R::Equal, 0.0001f, 50}},
        440);
    return table;
}

RigolModelRow DsaRow() {
    // In header field order: 601 points at first, at most 3001, at least 101, a 50 µs gate, a
    // smallest RBW of 0.00001 MHz, and an empty sweep mode, which GetSweepMode returns as "".
    return {"RIGOL DSA", 601, 3001, 101, 50, 0.00001, ""};
}

// Every text ends in a bare line feed. The reference-level value is followed by " \n". Fields not
// named keep their defaults.
constexpr ScpiCommandTexts kRigolTexts{
    .referenceLevel = {":Display:Window:Trace:y:RLevel ", " \n"},
    .attenuation = {":POW:Attenuation ", "\n"},
    .unit = {":UNIT:POWER ", "\n"},
    .detectorPositive = "DET POS\n",
    .continuousOff = ":Initiate:Continuous off\n",
    .markerCountOn = ":Calculate:Marker:FCount on\n",
    .markerCountOff = ":Calculate:Marker:FCount off\n",
    .markPeak = ":CALCulate:MARKer1:MAXimum:MAX\n",
    .spanQuery = ":Frequency:Span?\n",
    .centerQuery = ":Frequency:Center?\n",
    .rbwQuery = "SENSe:BANDwidth:RESolution?\n",
    .referenceLevelQuery = ":Display:Window:Trace:y:RLevel?\n",
    .markerQuery = ":Calculate:Marker1:X?\n", // the counter's frequency is never asked apart
    .peakLevelQuery = ":Calculate:Marker1:Y?\n",
    .sweepTimeQuery = ":Sweep:Time?\n",
    .sweepPointsQuery = ":Sweep:Points?\n",
};

std::string Hz(float mhz) {
    // The float product is widened to double only for printing, so "%f" shows the single-precision
    // value; 10 MHz gives "10000000.000000".
    return FormatC("%f", static_cast<double>(CSpectrumAnalyzerDSA::HzOf(mhz)));
}

} // namespace

CSpectrumAnalyzerDSA::CSpectrumAnalyzerDSA() : CSpectrumAnalyzerDSA(DsaRow()) {}

CSpectrumAnalyzerDSA::CSpectrumAnalyzerDSA(RigolModelRow row) : m_row(row) {
    // Installed first. The RSA constructor runs after this one, so its own texts replace these.
    UseCommandTexts(kRigolTexts);
    m_sweepPoints = m_row.pointCount;
    m_gateLength = m_row.gateLength;
    m_smallestRbw = m_row.minRbw;
}

int32_t CSpectrumAnalyzerDSA::ClampSweepPoints(int32_t count) const {
    // With the DSA row, 5000 and -1 both give 3001. 50 gives 101, and so does 0, because 0 is not
    // negative and max(0, 101) is 101.
    if (count > m_row.maxPoints || count < 0) {
        return m_row.maxPoints;
    }
    return std::max(count, m_row.minPoints);
}

bool CSpectrumAnalyzerDSA::OpenConnection(const std::string& text) {
    return OpenSession(text, m_row.logName);
}

bool CSpectrumAnalyzerDSA::CheckStatus() {
    // Without the switch, every call reports success and nothing is sent.
    if (!IsLogAnalyzerErrorsSwitchSet()) {
        return true;
    }
    m_errorFlag = 0;
    if (!ErrorQueueIsEmpty("SYST:ERR?\n")) {
        return false;
    }
    FlushBuffers();
    // The error queue was empty, so the verdict rests on the status of the last exchange.
    return m_lastStatus >= 0;
}

bool CSpectrumAnalyzerDSA::SetupSpectrumAnalyzer() {
    // "*CLS" is sent with only its status checked. Because && short-circuits, a failure there
    // skips the whole reset sequence.
    return SendStatusOnly("*CLS\n") &&
           SendVerifiedAll({"*RST\n", ":CONFigure:SANalyzer\n", ":DISP:ENAB ON\n", ":CAL:AUTO OFF\n",
                            ":TRIGger:SEQuence:SOURce Immediate\n", ":Initiate:Continuous on\n"});
}

bool CSpectrumAnalyzerDSA::SetPreAmp(bool on) {
    if (!on) {
        // The off state is recorded before sending, so it holds even if the send fails.
        m_preAmpState = 0;
        return SendVerified(":SENSe:POWer:RF:GAIN:STATe OFF\n");
    }
    // Switching on needs the write, the read-back query and the error check all to pass. Any
    // failure clears m_commandValid.
    if (WriteCommand(":SENSe:POWer:RF:GAIN:STATe ON\n") < 0 ||
        !QueryPreAmpState(":SENSe:POWer:RF:GAIN:STATe?\n") || !PassesErrorCheck()) {
        m_commandValid = 0;
        return false;
    }
    return true;
}

bool CSpectrumAnalyzerDSA::SetInternalTriger(int32_t /*internal*/) {
    // The argument is ignored: the trigger is always immediate and the sweep continuous.
    return SendVerifiedAll({":TRIGger:SEQuence:SOURce Immediate\n", ":Initiate:Continuous on\n"});
}

bool CSpectrumAnalyzerDSA::SetAutoSweep(int32_t on) {
    // Zero sends nothing and reports success.
    return on == 0 || SendVerifiedAll({":Sweep:Time:Auto on\n", ":Initiate:Continuous on\n"});
}

bool CSpectrumAnalyzerDSA::SetSweepTimeMs(int32_t ms) {
    // A negative request is recorded as 0, while the command still carries ms / 1000 seconds; 250
    // gives "Sweep:Time 0.250000".
    SetLastSweepTimeMs(std::max<int32_t>(ms, 0));
    return SendVerified(FormatC("Sweep:Time %f\n", static_cast<double>(ms) / 1000.0));
}

bool CSpectrumAnalyzerDSA::SetSweepTimeFloat(float ms) {
    // Only a finite, non-negative time is recorded, scaled by 1/1.218 and capped at 1e9. 1218 ms
    // records about 1000 (the cast truncates) and sends "Sweep:Time 1.000000".
    if (std::isfinite(ms) && ms >= 0.0f) {
        SetLastSweepTimeMs(static_cast<int64_t>(std::min(ms / 1.218f, 1e9f)));
    }
    return SendVerified(FormatC("Sweep:Time %f\n", static_cast<double>(ms / 1218.0f)));
}

bool CSpectrumAnalyzerDSA::SetSweepPoints(int32_t count) {
    return SendSweepPointsWith({":Sweep:Points ", "\n"}, ClampSweepPoints(count), false);
}

bool CSpectrumAnalyzerDSA::SetSpectralSweepPoints(int32_t /*count*/) {
    // The count is ignored; spectral sweeps always use 5 points.
    return SendSweepPointsWith({":Sweep:Points ", "\n"}, 5, false);
}

bool CSpectrumAnalyzerDSA::SetSpan(float mhz) {
    return SendVerified(":Frequency:Span " + Hz(mhz) + "\n");
}

bool CSpectrumAnalyzerDSA::SetResolution(float mhz) {
    // The RBW and the video bandwidth are set to the same Hz value, in that order.
    return SendVerifiedAll(
        {":SENSe:BANDwidth:RESolution " + Hz(mhz) + "\n", ":Bandwidth:Video " + Hz(mhz) + "\n"});
}

bool CSpectrumAnalyzerDSA::SetCenterFrequency(float mhz) {
    return SendVerified(":Frequency:Center " + Hz(mhz) + "\n");
}

bool CSpectrumAnalyzerDSA::SetTraceFormat() {
    return SendVerifiedAll({":FORMAT:DATA REAL,32\n", ":FORMAT:BORD SWAP\n"});
}

bool CSpectrumAnalyzerDSA::SweepAndWait() {
    // A single sweep is selected first. "*WAI" then holds the instrument until that sweep ends,
    // and TriggeredSweep takes this same path.
    return SetContinuousSweep(true) && SendStatusOnly(":INIT; *WAI\n");
}

const float* CSpectrumAnalyzerDSA::ReadTraceBlockAfter(const std::string& query) {
    // Set before the checks. It is cleared when the point count lies outside 0..kMaxTracePoints or
    // the query cannot be written, and nullptr is returned.
    m_queryValid = 1;
    if (m_sweepPoints < 0 || m_sweepPoints > kMaxTracePoints || WriteCommand(query) < 0) {
        m_queryValid = 0;
        return nullptr;
    }
    return ReadReal32Trace(m_sweepPoints, false);
}

const float* CSpectrumAnalyzerDSA::QueryScan() {
    return ReadTraceBlockAfter(":Trace? trace1\n");
}

void CSpectrumAnalyzerDSA::WaitSettle(float /*rbw*/) {
    // A fixed 1 s for every RBW.
    ClockSleep(std::chrono::milliseconds(1000));
}

int32_t CSpectrumAnalyzerDSA::GetRbwTimingA(float rbw) {
    return CSpectrumAnalyzerFSV3::Fsv3RbwTables().timingA.Apply(rbw, m_scanSetup);
}

int32_t CSpectrumAnalyzerDSA::GetRbwTimingB(float rbw) {
    return TimingB().ValueFor(rbw);
}

int32_t CSpectrumAnalyzerDSA::GetGateLength(float rbw) {
    // Stored so that GetGateDelay returns the last value computed here.
    m_gateLength = CSpectrumAnalyzerFSV3::Fsv3RbwTables().gateLength.Apply(rbw, m_scanSetup);
    return m_gateLength;
}

int32_t CSpectrumAnalyzerDSA::GetRbwValueB(float rbw) {
    // Exact float comparison: only 0.3f and 1.0f give 100, and 0.1 gives 2.
    return rbw == 0.3f || rbw == 1.0f ? 100 : 2;
}

int32_t CSpectrumAnalyzerDSA::GetCellsPerSweep(float /*rbw*/) {
    // The probe-cell count is capped at the int32 maximum before narrowing, so a larger count
    // returns 2147483647. The RBW is ignored.
    return static_cast<int32_t>(
        std::min<int64_t>(GetActiveProbeCellCount(), std::numeric_limits<int32_t>::max()));
}

} // namespace orv
