/*
 * Drives an analyser over SCPI for the FSL row and is the base each model in these files reuses: a
 * model is an RsModelRow passed to the protected constructor, plus the RBW tables returned by the
 * virtual RbwTables. The constructor copies the row's point count, gate length, smallest RBW and
 * narrow-RBW threshold into the inherited state. The set-up, trigger and sweep methods then read
 * row flags to choose between command forms. Set-up runs ReadRbwFilterType before the reset so the
 * type can be written back after it. SetInternalTriger reads the RBW back before sizing the gate
 * through GetGateLength, which also stores the model's gate length.
 */
#include "analyzers/drivers/rs/CSpectrumAnalyzerFSL.h"

#include "analyzers/CVisaConnection.h"
#include "platform/CLocale.h"
#include "platform/clock/Clock.h"
#include "platform/log/InformationLog.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <optional>
#include <utility>

namespace orv {

namespace {

using namespace visa;
using R = RbwComparison;

// FSL: the pauses (in brackets in the tables) let the analyser settle at the narrow RBWs.
const RbwRuleTable& FslTimingA() {
    // Each table is built on the first call and kept for the program's life, so the references
    // that RsRbwTables holds stay valid after the function returns.
    static const RbwRuleTable table({{R::AtLeast, 0.01f, 0},
                                     {R::AtLeast, 0.003f, 2},
                                     {R::AtLeast, 0.001f, 10, 100},
                                     {R::Equal, 0.0003f, 20, 100},
                                     {R::Equal, 0.0001f, 250}},
                                    1);
    return table;
}

const RbwRuleTable& FslTimingB() {
    static const RbwRuleTable table(
        {{R::Equal, 0.003f, 5}, {R::Equal, 0.001f, 10}, {R::Equal, 0.0003f, 51}, {R::Equal, 0.0001f, 50}}, 0);
    return table;
}

const RbwRuleTable& FslGate() {
    static const RbwRuleTable table({{R::Equal, 0.003f, 80},
                                     {R::Equal, 0.001f, 80},
                                     {R::Equal, 0.0003f, 2500},
                                     {R::Equal, 0.0001f, 5000}},
                                    10);
    return table;
}

// Installed by the constructor through UseCommandTexts; each two-part entry holds the text sent
// before a value and the text sent after it.
constexpr ScpiCommandTexts kRsTexts{
    .span = {":Frequency:Span ", " MHZ;\n"},
    .center = {":Frequency:Center ", " MHZ;\n"},
    .referenceLevel = {":Display:Trace:y:RLEV ", " ;\n"},
    .attenuation = {":INPUT:Attenuation ", " DB;\n"},
    .sweepTimeMs = {"Sweep:Time ", " MS;\n"},
    .unit = {":UNIT:POWER ", " ;\n"},
    .autoSweepOn = ":Sweep:Time:Auto on; :Initiate:Continuous on\n",
    .detectorPositive = "DET POS;\n",
    .continuousOff = ":Initiate:Continuous off;\n",
    .markerCountOn = ":Calculate:Marker:Count on;\n",
    .markerCountOff = ":Calculate:Marker:Count off;\n",
    .markPeak = ":Calculate:Marker:MAX;\n",
    .spanQuery = ":Frequency:Span?;\n",
    .centerQuery = ":Frequency:Center?;\n",
    .rbwQuery = ":Bandwidth?;\n",
    .referenceLevelQuery = ":Display:Trace:y:RLEV?;\n",
    .markerQuery = ":Calculate:Marker:X?;\n",
    .countedMarkerQuery = ":Calculate:Marker:Count:Frequency?;\n",
    .peakLevelQuery = ":Calculate:Marker:Y?;\n",
    .sweepTimeQuery = ":Sweep:Time?;\n",
    .sweepPointsQuery = ":Sweep:Points?;\n",
    .traceQuery = ":Trace? trace1;\n",
    .traceVerified = true,
};

RsModelRow FslRow() {
    // Positional fields: the log name, 32001 initial and maximum points, 125 minimum points, a 50
    // µs gate length, a 0.0003 MHz smallest RBW, 2 points per cell, the sweep mode, a negative
    // threshold that keeps the default, and the two filter types accepted on read-back.
    RsModelRow row{"R&S-FSL", 32001, 32001, 125, 50, 0.0003, 2, "GatedSweep", -1.0, {"NORM", "PULS"}};
    row.gainOnBeforeTrigger = true;
    row.checksGateBeforeSweep = true;
    return row;
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Strips spaces, tabs and line ends from both ends; an empty or all-blank view gives an empty
// string.
std::string Trimmed(std::string_view text) {
    while (!text.empty() && IsBlank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && IsBlank(text.back())) {
        text.remove_suffix(1);
    }
    return std::string(text);
}

} // namespace

CSpectrumAnalyzerFSL::CSpectrumAnalyzerFSL() : CSpectrumAnalyzerFSL(FslRow()) {}

// A negative row gate length (FSP and FSQ use -1) starts the stored length at 0 until
// GetGateLength stores a table value. A negative narrow-RBW threshold leaves the inherited one
// untouched.
CSpectrumAnalyzerFSL::CSpectrumAnalyzerFSL(RsModelRow row) : m_row(std::move(row)) {
    UseCommandTexts(kRsTexts);
    m_sweepPoints = m_row.pointCount;
    m_gateLength = std::max(m_row.gateLength, 0);
    m_smallestRbw = m_row.minRbw;
    if (m_row.narrowRbwThreshold >= 0.0) {
        m_narrowRbwThreshold = m_row.narrowRbwThreshold;
    }
}

RsRbwTables CSpectrumAnalyzerFSL::FslRbwTables() {
    return {FslTimingA(), FslTimingB(), FslGate()};
}

RsRbwTables CSpectrumAnalyzerFSL::RbwTables() const {
    return FslRbwTables();
}

// With the FSL row (125 to 32001), 40000 or -5 gives 32001, 60 gives 125 and 500 passes. The final
// narrowing cast keeps the value because it then lies between 0 and maxPoints.
int32_t CSpectrumAnalyzerFSL::ClampSweepPoints(int64_t count) const {
    if (count > m_row.maxPoints || count < 0) {
        return m_row.maxPoints;
    }
    if (count >= 1 && count < m_row.minPoints) {
        return m_row.minPoints;
    }
    return static_cast<int32_t>(count);
}

bool CSpectrumAnalyzerFSL::OpenConnection(const std::string& text) {
    if (!OpenSession(text, m_row.logName)) {
        return false;
    }
    if (!m_row.openWithTimeout) {
        return true;
    }
    // Only rows with openWithTimeout get here. A negative VISA status from setting the 5000 ms
    // time-out fails the open.
    m_lastStatus = m_vi.viSetAttribute(m_session, kAttrTimeoutValue, 5000);
    if (m_lastStatus < 0) {
        return false;
    }
    m_vi.viFlush(m_session, kFlushReadBuffer);
    m_vi.viFlush(m_session, kFlushWriteBuffer);
    return true;
}

void CSpectrumAnalyzerFSL::ReadRbwFilterType() {
    // The flag and the command are both reset first, so a type captured on an earlier call is
    // never replayed when this query fails or returns an unknown type.
    m_rbwFilterTypeKnown = 0;
    m_rbwFilterType = kRbwFilterTypeCommand;
    if (m_row.rbwFilterTypes.empty()) {
        return;
    }
    const std::optional<std::string> reply = QueryRbwFilterType();
    if (!reply) {
        return;
    }
    // Given back as data after the preset: its own line end, whatever the reply ended in.
    const std::string type = Trimmed(*reply);
    AddInformationMessage(1, "BAND:TYPE " + type);
    // Matching is by substring, so a trimmed reply that contains "NORM" or "PULS" is kept. It is
    // stored as the bare command, then the reply, then a line feed. Any other reply is only
    // logged.
    const bool accepted =
        std::any_of(m_row.rbwFilterTypes.begin(), m_row.rbwFilterTypes.end(),
                    [&type](const std::string& known) { return type.find(known) != std::string::npos; });
    if (accepted) {
        m_rbwFilterType = kRbwFilterTypeCommand + type + "\n";
        m_rbwFilterTypeKnown = 1;
    }
}

bool CSpectrumAnalyzerFSL::SetupSpectrumAnalyzer() {
    // The filter type is read before "*RST;" because the reset returns instrument settings to
    // their defaults. It is written back only when it was accepted.
    ReadRbwFilterType();
    if (!SendVerifiedAll({"*RST;\n", "INST SAN;\n", ":SYST:DISP:UPD ON;\n"})) {
        return false;
    }
    if (m_rbwFilterTypeKnown != 0) {
        WriteCommand(m_rbwFilterType);
    }
    return true;
}

bool CSpectrumAnalyzerFSL::SetPreAmp(bool on) {
    // The state is recorded before the send, so it reflects the request even when the guarded send
    // fails.
    m_preAmpState = on ? 1 : 0;
    return SendVerified(on ? ":INP:GAIN:STAT ON;\n" : ":INP:GAIN:STAT OFF;\n");
}

bool CSpectrumAnalyzerFSL::SetInternalTriger(int32_t internal) {
    // For rows with gainOnBeforeTrigger, the pre-amplifier is switched on ahead of both the
    // internal and the gated form, and a failure here stops the trigger set-up.
    if (m_row.gainOnBeforeTrigger && !SendVerified(":INP:GAIN:STAT ON;\n")) {
        return false;
    }
    if (internal != 0) {
        return SendVerified(":Trigger:Source Immediate; :Initiate:Continuous on;\n");
    }
    if (IsNarrowRbw()) {
        // Below the gate's reach the sweep runs free; the gate is never set up.
        WriteCommand(":Trigger:Source Immediate; \n");
        return true;
    }
    // The gate hold is m_gateHold (through GetGateDelay) in microseconds. The first command
    // depends on externalTriggerSource.
    if (!SendVerifiedAll(
            {m_row.externalTriggerSource ? ":Trigger:Source External;\n" : ":SWE:EGAT:SOUR EXT;\n",
             ":Sweep:Egate on;\n", ":Sweep:Egate:Type EDGE;\n",
             FormatC(":SWE:EGAT:Hold %d US;\n", static_cast<int>(GetGateDelay()))})) {
        return false;
    }
    // The gate length is chosen from the RBW the instrument reports, not from the one requested. A
    // failed read refuses with the given message and sends no length.
    const std::optional<float> rbw =
        ReadOrRefuse([this] { return ReadResolution(); }, "RBW", "no gate length is set");
    if (!rbw) {
        return false;
    }
    // Widened to 64 bits before the multiply: a table value of 80 with 2 points per cell sends
    // ":SWE:EGAT:LENG 160 US;".
    const int64_t length = static_cast<int64_t>(GetGateLength(*rbw)) * GetPointsPerCell();
    return SendVerified(FormatC(":SWE:EGAT:LENG %lld US;\n", static_cast<long long>(length)));
}

bool CSpectrumAnalyzerFSL::SetSweepTimeFloat(float ms) {
    // Only finite, non-negative values are stored, capped at 1e9 so the conversion to int64 is
    // defined; 12.7 ms is stored as 12. The command is sent whatever the value.
    if (std::isfinite(ms) && ms >= 0.0f) {
        SetLastSweepTimeMs(static_cast<int64_t>(std::min(ms, 1e9f)));
    }
    return SendVerified(FormatC("Sweep:Time %f MS;\n", static_cast<double>(ms)));
}

bool CSpectrumAnalyzerFSL::SendSweepPoints(int32_t count) {
    return SendSweepPointsWith({":Sweep:Points ", " ;\n"}, count, false);
}

bool CSpectrumAnalyzerFSL::SetSweepPoints(int32_t count) {
    return SendSweepPoints(ClampSweepPoints(count));
}

bool CSpectrumAnalyzerFSL::SetSpectralSweepPoints(int32_t count) {
    // Cells are widened before the multiply: 100 cells times 2 gives 200 points, while 20000 cells
    // gives 40000, clamped to 32001.
    return SendSweepPoints(ClampSweepPoints(static_cast<int64_t>(count) * GetPointsPerCell()));
}

bool CSpectrumAnalyzerFSL::SetResolution(float mhz) {
    // The video bandwidth is set equal to the resolution bandwidth in the same guarded batch.
    return SendVerifiedAll({FormatC(":Bandwidth %f MHZ;\n", static_cast<double>(mhz)),
                            FormatC(":Bandwidth:Video %f MHZ;\n", static_cast<double>(mhz))});
}

bool CSpectrumAnalyzerFSL::SetTraceFormat() {
    // 32-bit reals match the 4 bytes per point that the raw trace readers size their blocks by.
    return SendVerified(":FORMAT:DATA REAL, 32;\n");
}

bool CSpectrumAnalyzerFSL::SweepAndWait() {
    // The && short-circuits, so no sweep starts when the continuous-sweep setting fails.
    return SetContinuousSweep(true) && SweepAndPoll();
}

bool CSpectrumAnalyzerFSL::SweepAndPoll() {
    WriteCommand(":INIT;\n");
    // "*OPC?" is answered when the sweep is done; the poll is bounded and asks the user at the bound.
    if (!PollUntilOne("*OPC?;\n", false)) {
        return false;
    }
    // A sweep that completes with an instrument error still fails and marks the command invalid.
    if (!PassesErrorCheck()) {
        m_commandValid = 0;
        return false;
    }
    return true;
}

bool CSpectrumAnalyzerFSL::TriggeredSweep() {
    // A missing gated sweep is only logged; the sweep still runs.
    if (m_row.checksGateBeforeSweep && !QueryGatedSweep()) {
        AddInformationMessage(1, " !!!!!!  No support of the gated sweep for the Spectrum Analyzer.");
    }
    if (!SetContinuousSweep(true)) {
        return false;
    }
    return SendTriggeredSweep();
}

bool CSpectrumAnalyzerFSL::SendTriggeredSweep() {
    if (!SendStatusOnly(":INIT; *WAI;\n")) {
        return false;
    }
    // Only rows with a positive pause sleep; the FSP row sets 50 ms.
    if (m_row.triggeredSweepPauseMs > 0) {
        ClockSleep(std::chrono::milliseconds(m_row.triggeredSweepPauseMs));
    }
    return true;
}

namespace {

// While the set-up's manual timing stands in, the switch time and wait are 16-bit values.
int32_t TimingValue(const RbwRuleTable& table, float rbw, const AnalyzerScanSetup* setup) {
    // When TakesManualValue holds, a value of 70000 from Apply comes back as 4464, its low 16
    // bits.
    const int32_t value = table.Apply(rbw, setup);
    return table.TakesManualValue(setup) ? static_cast<int16_t>(value) : value;
}

} // namespace

int32_t CSpectrumAnalyzerFSL::GetRbwTimingA(float rbw) {
    return TimingValue(RbwTables().timingA, rbw, m_scanSetup);
}

int32_t CSpectrumAnalyzerFSL::GetRbwTimingB(float rbw) {
    return TimingValue(RbwTables().timingB, rbw, m_scanSetup);
}

int32_t CSpectrumAnalyzerFSL::GetGateLength(float rbw) {
    const RbwRuleTable& table = RbwTables().gateLength;
    const int32_t value = table.Apply(rbw, m_scanSetup);
    // The manual gate length is the user's for this call; the model's own stays stored.
    if (!table.TakesManualValue(m_scanSetup)) {
        m_gateLength = value;
    }
    return value;
}

int32_t CSpectrumAnalyzerFSL::GetRbwValueA(float rbw) {
    const RbwRuleTable* table = RbwTables().valueA;
    // The FSL tables carry no valueA, so the result is 0 unless a model's RbwTables supplies one.
    return table != nullptr ? table->ValueFor(rbw) : 0;
}

void CSpectrumAnalyzerFSL::WaitSettle(float /*rbw*/) {
    // The RBW is ignored. The pause is the row's fixed settleMs, which is zero for the FSL.
    if (m_row.settleMs > 0) {
        ClockSleep(std::chrono::milliseconds(m_row.settleMs));
    }
}

void CSpectrumAnalyzerFSL::WaitForRbw(float rbw) {
    // The steps run from widest to narrowest, and the first step the RBW reaches picks the pause,
    // so at most one pause is taken. For example, 0.0002 MHz takes the second pause, and anything
    // below 0.000029 takes none. All three pauses are zero unless a row sets them.
    const float steps[] = {0.0003f, 0.0001f, 0.000029f};
    for (size_t i = 0; i < m_row.rbwPausesMs.size(); ++i) {
        if (rbw >= steps[i]) {
            if (m_row.rbwPausesMs[i] > 0) {
                ClockSleep(std::chrono::milliseconds(m_row.rbwPausesMs[i]));
            }
            return;
        }
    }
}

bool CSpectrumAnalyzerFSL::SetInputCoupling(bool dc) {
    // Rows without sendsInputCoupling report success without sending anything.
    return !m_row.sendsInputCoupling || SendInputCoupling(dc);
}

bool CSpectrumAnalyzerFSL::SetupWithPreset(const char* preset) {
    return SendVerifiedAll({preset, "INST SAN;\n", ":SYST:DISP:UPD ON;\n"});
}

bool CSpectrumAnalyzerFSL::SetupWithSystemPresetWhenNarrowest() {
    // The cast compares at float precision, like the float threshold. After the system preset the
    // instrument gets 2000 ms before the next commands.
    if (static_cast<float>(m_requestedRbw) <= 0.00003f) {
        if (!SendVerified("System:Preset;\n")) {
            return false;
        }
        ClockSleep(std::chrono::milliseconds(2000));
        return SendVerifiedAll({"INST SAN;\n", ":SYST:DISP:UPD ON;\n"});
    }
    return SetupWithPreset("*RST;\n");
}

bool CSpectrumAnalyzerFSL::SetPreAmpBelowStopLimit(bool on) {
    // Without a scan set-up the stop is taken as 0, so the pre-amplifier follows the request. The
    // call below is qualified, so a model's own SetPreAmp override is bypassed.
    const float stop = m_scanSetup != nullptr ? m_scanSetup->GetStopFrequency() : 0.0f;
    // The pre-amplifier reaches 3600 MHz; above it the input stays without.
    return CSpectrumAnalyzerFSL::SetPreAmp(on && stop < 3600.0f);
}

bool CSpectrumAnalyzerFSL::SetSpectralPointsByCells() {
    if (IsNarrowRbw()) {
        // The five points are sent as they stand, without the minimum clamp.
        return SendSweepPoints(5);
    }
    return SendSweepPoints(
        ClampSweepPoints(static_cast<int64_t>(GetCellsPerSweep(0.0f)) * GetPointsPerCell()));
}

int32_t CSpectrumAnalyzerFSL::CellsReachingMinimum() {
    const int64_t cells = GetActiveProbeCellCount();
    // With the FSL row (minimum 125, 2 per cell), 70 cells give 140 points and stay 70. 50 cells
    // give only 100, so 125 / 2 + 1 = 63 is returned, and its 126 points reach the minimum. The
    // multiplier has to be nonzero.
    if (cells * m_row.multiplier >= m_row.minPoints) {
        return static_cast<int32_t>(std::min<int64_t>(cells, std::numeric_limits<int32_t>::max()));
    }
    return m_row.minPoints / m_row.multiplier + 1;
}

int32_t CSpectrumAnalyzerFSL::CellsInHundreds() {
    const int64_t cells = GetActiveProbeCellCount();
    // The result is always the next hundred above: 250 gives 300 and 300 gives 400. When the cells
    // fall short, the FSL row gives (63 / 100 + 1) * 100 = 100.
    if (cells * m_row.multiplier >= m_row.minPoints) {
        return static_cast<int32_t>(
            std::min<int64_t>((cells / 100 + 1) * 100, std::numeric_limits<int32_t>::max()));
    }
    return ((m_row.minPoints / m_row.multiplier + 1) / 100 + 1) * 100;
}

bool CSpectrumAnalyzerFSL::IsReadBackRbwNarrow() const {
    // Both sides are cast to float, so a threshold and a read-back that differ only beyond float
    // precision compare equal.
    return static_cast<float>(m_narrowRbwThreshold) >= static_cast<float>(m_readBackRbw);
}

bool CSpectrumAnalyzerFSL::SetNarrowSweepTime() {
    const auto rbw = static_cast<float>(m_readBackRbw);
    double ms = 5.0;
    // The bands sit just under 0.003, 0.0003, 0.0001 and 0.00003, so a read-back slightly below a
    // nominal RBW stays in its band. From 0.0029 the time is 0.02 ms, from 0.00029 it is 0.05 ms,
    // from 0.00009 it is 3 ms, and below that it is 5 ms. Below 0.000029 the stored gate length is
    // also set to 10.
    if (rbw >= 0.0029f) {
        ms = 0.02;
    } else if (rbw >= 0.0009f || rbw >= 0.00029f) {
        ms = 0.05;
    } else if (rbw >= 0.00009f) {
        ms = 3.0;
    } else if (rbw < 0.000029f) {
        m_gateLength = 10;
    }
    WriteCommand(FormatC("Sweep:Time %f MS;\n", ms));
    return true;
}

} // namespace orv
