/*
 * Drives the gated-sweep benchtop analysers of the X-series family by sending SCPI text over a
 * VISA session, using one model row of constants and three RBW rule tables per member. Set-up
 * resets the instrument, selects the analyser mode and turns the display on; it then handles the
 * pre-amplifier, trigger, sweep time and point count. On the gated path the driver sends the gate
 * delay and a gate length looked up from the RBW read back, and the sweep time is that gate length
 * times the cells in the point count. Lookups go through the virtual RbwTables, so a subclass
 * swaps tables without touching these bodies. m_dcCoupled, set by SetInputCoupling, decides
 * whether TriggeredSweep polls for the armed status.
 */
#include "analyzers/drivers/keysight/CSpectrumAnalyzerN9010A.h"

#include "analyzers/CVisaConnection.h"
#include "analyzers/drivers/scpi/ScpiBlockData.h"
#include "platform/CLocale.h"
#include "platform/clock/Clock.h"
#include "platform/log/InformationLog.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

namespace orv {

namespace {

using namespace visa;
using R = RbwComparison;

// Every driver message goes to the information log at level 1.
void Log(const std::string& text) {
    AddInformationMessage(1, text);
}

// Fields in header order: VISA time-out 5000 ms, frequencies 0.00001 to 13600 MHz, RBW 0.00003 to
// 8 MHz, narrow threshold 0.000031 (just above the smallest RBW), sweep points 101 to 40001
// starting at 40001, no narrow point count, and the gated-sweep query on.
constexpr XSeriesModelRow kN9010A{"N9010A", true,  5000, 0.00001, 13600, 0.00003, 8,
                                  0.000031, 40001, 101,  40001,   0,     true};
// The B row holds the same values as the A row, so the two models differ only in the name passed
// when the session opens.
constexpr XSeriesModelRow kN9010B{"N9010B", true,  5000, 0.00001, 13600, 0.00003, 8,
                                  0.000031, 40001, 101,  40001,   0,     true};

// EXA: the user's manual timing replaces all three tables while it is on.
const RbwRuleTable& N9010TimingA() {
    // Thirteen rules run from the widest RBW down to an Always row. The 0.003 MHz step appears
    // first as Equal and then as AtLeast, and here both give 8. The last argument names which
    // manual timing value stands in for this table.
    static const RbwRuleTable table({{R::AtLeast, 3.0f, 1},
                                     {R::AtLeast, 1.0f, 1},
                                     {R::AtLeast, 0.3f, 1},
                                     {R::AtLeast, 0.1f, 2},
                                     {R::AtLeast, 0.03f, 1},
                                     {R::AtLeast, 0.0091f, 1},
                                     {R::Equal, 0.003f, 8},
                                     {R::AtLeast, 0.003f, 8},
                                     {R::AtLeast, 0.001f, 8},
                                     {R::AtLeast, 0.0003f, 80},
                                     {R::AtLeast, 0.0001f, 240},
                                     {R::AtLeast, 0.00003f, 1500},
                                     {R::Always, 0.0f, 1}},
                                    0, ManualTimingValue::SwitchTime);
    return table;
}
const RbwRuleTable& N9010TimingB() {
    static const RbwRuleTable table({{R::AtLeast, 3.0f, 1},
                                     {R::AtLeast, 1.0f, 1},
                                     {R::AtLeast, 0.3f, 1},
                                     {R::AtLeast, 0.1f, 1},
                                     {R::AtLeast, 0.03f, 1},
                                     {R::AtLeast, 0.0091f, 1},
                                     {R::Equal, 0.003f, 3},
                                     {R::AtLeast, 0.003f, 3},
                                     {R::AtLeast, 0.001f, 25},
                                     {R::AtLeast, 0.0003f, 30},
                                     {R::AtLeast, 0.0001f, 50},
                                     {R::AtLeast, 0.00003f, 50},
                                     {R::Always, 0.0f, 50}},
                                    0, ManualTimingValue::SwitchWait);
    return table;
}
const RbwRuleTable& N9010Gate() {
    // Gate lengths in microseconds, matching the "US" that SendGateSequence sends; they range from
    // 4 at 3 MHz and above to 65000 at the narrowest steps.
    static const RbwRuleTable table({{R::AtLeast, 3.0f, 4},
                                     {R::AtLeast, 1.0f, 64},
                                     {R::AtLeast, 0.3f, 128},
                                     {R::AtLeast, 0.1f, 144},
                                     {R::AtLeast, 0.03f, 128},
                                     {R::AtLeast, 0.0091f, 480},
                                     {R::Equal, 0.003f, 1200},
                                     {R::AtLeast, 0.003f, 4000},
                                     {R::AtLeast, 0.001f, 4000},
                                     {R::AtLeast, 0.0003f, 12000},
                                     {R::AtLeast, 0.0001f, 24000},
                                     {R::AtLeast, 0.00003f, 65000},
                                     {R::Always, 0.0f, 65000}},
                                    0, ManualTimingValue::GateLength);
    return table;
}
// Each two-text entry is the text before and after a value; a span, for example, goes out as
// ":Frequency:Span ", the number, then " MHZ;\n".
constexpr ScpiCommandTexts kXSeriesTexts{
    .span = {":Frequency:Span ", " MHZ;\n"},
    .center = {":Frequency:Center ", " MHZ;\n"},
    .referenceLevel = {":Display:Window:Trace:y:RLEV ", " ;\n"},
    .attenuation = {":POW:Attenuation ", " DB;\n"},
    .sweepTimeMs = {"Sweep:Time ", " MS;\n"},
    .unit = {":UNIT:POWER ", " ;\n"},
    .autoSweepOn = ":Sweep:Time:Auto on; :Initiate:Continuous on\n",
    .detectorPositive = "DET POS;\n",
    .continuousOff = ":Initiate:Continuous off;\n",
    .markerCountOn = ":Calculate:Marker1:FCount on;\n",
    .markerCountOff = ":Calculate:Marker1:FCount off;\n",
    .markPeak = ":Calculate:Marker1:MAX;\n",
    .spanQuery = ":Frequency:Span?;\n",
    .centerQuery = ":Frequency:Center?;\n",
    .rbwQuery = ":Bandwidth?;\n",
    .referenceLevelQuery = ":Display:Window:Trace:y:RLEV?;\n",
    .markerQuery = ":Calculate:Marker1:X?;\n",
    .countedMarkerQuery = ":Calculate:Marker1:FCount:X?;\n",
    .peakLevelQuery = ":Calculate:Marker1:Y?;\n",
    .sweepTimeQuery = ":Sweep:Time?;\n",
    .sweepPointsQuery = ":Sweep:Points?;\n",
    .traceQuery = ":Trace? trace1;\n",
    .traceVerified = false,
};

// Three exact-RBW rows: 0.00003 MHz gives 18001, 0.0001 gives 101 and 0.0003 gives 2001.
const RbwRuleTable& N9010ValueA() {
    static const RbwRuleTable table(
        {{R::Equal, 0.00003f, 18001}, {R::Equal, 0.0001f, 101}, {R::Equal, 0.0003f, 2001}}, 10);
    return table;
}

} // namespace

// Delegates with the N9010A row; the protected row constructor serves every other member.
CSpectrumAnalyzerN9010A::CSpectrumAnalyzerN9010A() : CSpectrumAnalyzerN9010A(kN9010A) {}

// Command texts are installed first, then the row's limits are copied into the base members;
// fields the base does not keep are read from m_row later.
CSpectrumAnalyzerN9010A::CSpectrumAnalyzerN9010A(const XSeriesModelRow& row) : m_row(row) {
    UseCommandTexts(kXSeriesTexts);
    m_lowestFrequency = row.lowestFrequency;
    m_highestFrequency = row.highestFrequency;
    m_smallestRbw = row.smallestRbw;
    m_largestRbw = row.largestRbw;
    // A negative threshold, as in the N9020 and N9030 rows, leaves the base class's default in
    // place.
    if (row.narrowRbwThreshold >= 0.0) {
        m_narrowRbwThreshold = row.narrowRbwThreshold;
    }
    m_sweepPoints = row.initialSweepPoints;
}

// The B model reuses every A body; only its row differs.
CSpectrumAnalyzerN9010B::CSpectrumAnalyzerN9010B() : CSpectrumAnalyzerN9010A(kN9010B) {}

// Virtual, so subclasses return their own three tables; GetRbwTimingA, GetRbwTimingB and
// GetGateLength all read through it.
XSeriesRbwTables CSpectrumAnalyzerN9010A::RbwTables() const {
    return {N9010TimingA(), N9010TimingB(), N9010Gate()};
}

// With this row's 101..40001: 50000 or -1 gives 40001, 0 stays 0, 50 gives 101, 2000 stays 2000.
int32_t CSpectrumAnalyzerN9010A::ClampSweepPoints(int32_t count) const {
    if (count > m_row.maxSweepPoints || count < 0) {
        return m_row.maxSweepPoints;
    }
    if (count >= 1 && count < m_row.minSweepPoints) {
        return m_row.minSweepPoints;
    }
    return count;
}

bool CSpectrumAnalyzerN9010A::OpenConnection(const std::string& text) {
    // The model name goes to OpenSession only when the row logs the opening; otherwise null is
    // passed.
    if (!OpenSession(text, m_row.logsOpening ? m_row.name : nullptr)) {
        return false;
    }
    // VISA statuses below zero are errors, so setting the row's time-out is the last step that can
    // fail the open.
    m_lastStatus = m_vi.viSetAttribute(m_session, kAttrTimeoutValue, m_row.timeoutMs);
    return m_lastStatus >= 0;
}

bool CSpectrumAnalyzerN9010A::SendSetupCommands(bool calibrationOff) {
    // The reset comes first so the later settings start from the instrument's defaults; a false
    // from this batch ends set-up before the calibration step.
    if (!SendVerifiedAll({"*RST;\n", "INST SA;\n", ":DISP:ENAB ON;\n"})) {
        return false;
    }
    // With calibrationOff false the short-circuit returns true without sending the calibration
    // command.
    return !calibrationOff || SendVerified(":CAL:AUTO OFF;\n");
}

bool CSpectrumAnalyzerN9010A::SetupSpectrumAnalyzer() {
    // This model turns auto calibration off; the N9020 branch passes false.
    return SendSetupCommands(true);
}

// The write's outcome is judged only through m_lastStatus. With readBack, a failed status or query
// clears both the pre-amp state and command-valid; without it the state is recorded as on. Turning
// off sends no query and records 0. Every path then needs a non-negative status and a passing
// error check.
bool CSpectrumAnalyzerN9010A::SendPreAmp(bool on, bool readBack) {
    if (on) {
        WriteCommand(":POW:GAIN ON;\n :POW:GAIN:BAND FULL;\n");
        if (readBack) {
            if (m_lastStatus < 0 || !QueryPreAmpState(":POW:GAIN:STAT?;\n")) {
                m_preAmpState = 0;
                m_commandValid = 0;
                return false;
            }
        } else {
            m_preAmpState = 1;
        }
    } else {
        WriteCommand(":SENSe:POWer:RF:GAIN:STATe OFF;\n");
        m_preAmpState = 0;
    }
    if (m_lastStatus < 0 || !PassesErrorCheck()) {
        m_commandValid = 0;
        return false;
    }
    return true;
}

bool CSpectrumAnalyzerN9010A::SetPreAmp(bool on) {
    return SendPreAmp(on, true);
}

// The order is immediate RF trigger, edge gate on, LO method, edge control, then delay, length and
// zero hold-off, each verified; the first failure ends the sequence, and the commands already sent
// stay applied.
bool CSpectrumAnalyzerN9010A::SendGateSequence() {
    if (!SendVerifiedAll({":Trigger:RF:Source Immediate;\n", ":Sweep:Egate ON;\n", ":Sweep:Egate:METH LO;\n",
                          ":Sweep:Egate:Cont EDGE;\n"})) {
        return false;
    }
    // GetGateDelay is virtual; the N9020 branch looks the delay up from the RBW read back.
    if (!SendVerified(FormatC(":SWE:EGAT:DEL %d US;\n", static_cast<int>(GetGateDelay())))) {
        return false;
    }
    // If the RBW cannot be read, ReadOrRefuse yields nothing and the sequence stops after the
    // delay, with no gate length sent.
    const std::optional<float> rbw =
        ReadOrRefuse([this] { return ReadResolution(); }, "RBW", "no gate length is set");
    if (!rbw) {
        return false;
    }
    // GetGateLength also stores the value in m_gateLength.
    if (!SendVerified(FormatC(":SWE:EGAT:LENG %d US;\n", static_cast<int>(GetGateLength(*rbw))))) {
        return false;
    }
    return SendVerified(":SWEep:EGATe:HOLDoff 0 US;\n");
}

// Non-zero means a free-running continuous sweep. Zero means a narrow RBW runs untriggered, with
// only the status checked; any other RBW gets the gate sequence.
bool CSpectrumAnalyzerN9010A::SetInternalTriger(int32_t internal) {
    if (internal != 0) {
        return SendVerified(":Trigger:RF:Source Immediate; :Initiate:Continuous on;\n");
    }
    if (IsNarrowRbw()) {
        // No gate at this RBW; the sweep runs free.
        return SendStatusOnly(":Trigger:RF:Source Immediate;\n");
    }
    if (!SendGateSequence()) {
        return false;
    }
    // A failed gated-sweep query is only logged; the trigger set-up still reports success.
    if (m_row.queriesGatedSweep && !QueryGatedSweep()) {
        Log(kNoGatedSweepLog);
    }
    return true;
}

// Example: a 4000 us gate length and 401 points read back, at 2 points per cell, give (401-1)/2 =
// 200 cells and 4000*200/1000 = 800 ms.
bool CSpectrumAnalyzerN9010A::SendSweepTimeFromGate() {
    constexpr const char* kWithheld = "no sweep time is set";
    const std::optional<float> rbw = ReadOrRefuse([this] { return ReadResolution(); }, "RBW", kWithheld);
    if (!rbw) {
        return false;
    }
    const std::optional<int32_t> points =
        ReadOrRefuse([this] { return ReadSweepPoints(); }, "sweep points", kWithheld);
    if (!points) {
        return false;
    }
    // The divisor is at least 1, so a zero points-per-cell cannot divide by zero; int64 holds the
    // product of gate length and cells.
    const int64_t cells = (static_cast<int64_t>(*points) - 1) / std::max<int32_t>(GetPointsPerCell(), 1);
    const double ms = static_cast<double>(static_cast<int64_t>(GetGateLength(*rbw)) * cells) / 1000.0;
    // The stored time is clamped at zero, while the command carries the unclamped ms.
    SetLastSweepTimeMs(static_cast<int64_t>(std::max(ms, 0.0)));
    return SendVerified(FormatC("Sweep:Time %f MS;\n", ms));
}

// The requested time is ignored: the narrow case sends NarrowSweepTimeMs (10 ms here) with only
// the status checked, and the gated case derives the time from the gate.
bool CSpectrumAnalyzerN9010A::SetSweepTimeFloat(float /*ms*/) {
    if (IsNarrowRbw()) {
        return SendStatusOnly(FormatC("Sweep:Time %f MS;\n", NarrowSweepTimeMs()));
    }
    return SendSweepTimeFromGate();
}

bool CSpectrumAnalyzerN9010A::SendSweepPoints(int32_t count) {
    return SendSweepPointsWith({":Sweep:Points ", " ;\n"}, count, true);
}

// Unlike ClampSweepPoints, 0 is raised to the minimum here: 0 or 50 becomes 101, and 50000 or -5
// becomes 40001.
bool CSpectrumAnalyzerN9010A::SetSweepPoints(int32_t count) {
    int32_t points = count;
    if (count > m_row.maxSweepPoints || count < 0) {
        points = m_row.maxSweepPoints;
    } else {
        points = std::max(count, m_row.minSweepPoints);
    }
    return SendSweepPoints(points);
}

bool CSpectrumAnalyzerN9010A::SendNarrowSpectralPoints() {
    return SendSweepPoints(5);
}

// Two points per cell plus one: 200 cells give 401. A product beyond int32 becomes -1, which the
// clamp turns into the maximum; 0 cells give 1 point, raised to 101.
bool CSpectrumAnalyzerN9010A::SetSpectralSweepPoints(int32_t cells) {
    if (IsNarrowRbw()) {
        return SendNarrowSpectralPoints();
    }
    const int64_t points = static_cast<int64_t>(GetPointsPerCell()) * cells + 1;
    const int32_t asked = points > std::numeric_limits<int32_t>::max() ? -1 : static_cast<int32_t>(points);
    return SendSweepPoints(ClampSweepPoints(asked));
}

// The requested RBW is recorded before anything is sent, so it holds the request even if sending
// fails. The video bandwidth follows at the same value, and only that second command is verified.
bool CSpectrumAnalyzerN9010A::SetResolution(float mhz) {
    m_requestedRbw = mhz;
    if (!SendStatusOnly(FormatC(":Bandwidth %f MHZ;\n", static_cast<double>(mhz)))) {
        return false;
    }
    return SendVerified(FormatC(":Bandwidth:Video %f MHZ;\n", static_cast<double>(mhz)));
}

// The qualified call binds statically to this class's ReadReferenceLevel and skips any override.
float CSpectrumAnalyzerN9010A::ReadReferenceLevelRounded() {
    const float level = CSpectrumAnalyzerN9010A::ReadReferenceLevel();
    return level == 76.99f ? 77.0f : level;
}

// Trace data comes as 32-bit reals in the swapped byte order.
bool CSpectrumAnalyzerN9010A::SetTraceFormat() {
    return SendVerifiedAll({":FORMAT:DATA REAL, 32;\n", ":FORMAT:BORD SWAP;\n"});
}

// *WAI holds further command processing until the sweep started by :INIT completes.
bool CSpectrumAnalyzerN9010A::SweepAndWait() {
    if (!SetContinuousSweep(true)) {
        return false;
    }
    return SendStatusOnly(":INIT; *WAI;\n");
}

bool CSpectrumAnalyzerN9010A::PollForTriggerArmed() {
    constexpr const char* kQuery = ":Status:Operation:Condition?;\n";
    // Six replies at most, asked without a pause; a silent instrument is waited for as long as six
    // reads of a whole time-out took, in slices that see the scan's stop.
    PollRule rule;
    rule.expected = 56;
    rule.resendEachRound = true;
    rule.pause = std::chrono::milliseconds(0);
    rule.boundInTimeouts = kTriggerArmedPolls;
    rule.mostReplies = kTriggerArmedPolls;
    const PollOutcome outcome = PollReplies(kQuery, rule);
    // Any end other than passing the bound is judged by JudgePoll; reaching the bound without 56
    // is logged with the last value read and still returns true.
    if (outcome.end != PollEnd::PastBound) {
        return JudgePoll(kQuery, outcome.end);
    }
    Log(FormatC("Error waiting for SA status, expecting: 56 got: %d", static_cast<int>(outcome.last)));
    return true;
}

// :INIT arms the external trigger; after the armed poll, the source returns to immediate and a
// second :INIT starts the sweep. When DC-coupled, the poll is skipped and a fixed log line reports
// 0 in its place.
bool CSpectrumAnalyzerN9010A::TriggeredSweep() {
    if (!SetContinuousSweep(true)) {
        return false;
    }
    if (!SendStatusOnly(":Trigger:Source External1;\n") || !SendStatusOnly(":INIT;\n")) {
        return false;
    }
    if (m_dcCoupled != 0) {
        Log("Error waiting for SA status, expecting: 56 got: 0");
    } else if (!PollForTriggerArmed()) {
        return false;
    }
    return SendStatusOnly(":Trigger:Source Immediate;\n") && SendStatusOnly(":INIT;\n");
}

// The table comes from the virtual RbwTables, and m_scanSetup is passed to Apply.
int32_t CSpectrumAnalyzerN9010A::GetRbwTimingA(float rbw) {
    return RbwTables().timingA.Apply(rbw, m_scanSetup);
}

int32_t CSpectrumAnalyzerN9010A::GetRbwTimingB(float rbw) {
    return RbwTables().timingB.Apply(rbw, m_scanSetup);
}

// Kept in m_gateLength, which starts at 50, for GetStoredGateLength.
int32_t CSpectrumAnalyzerN9010A::GetGateLength(float rbw) {
    m_gateLength = RbwTables().gateLength.Apply(rbw, m_scanSetup);
    return m_gateLength;
}

// Read directly rather than through RbwTables, so overriding RbwTables does not change it.
int32_t CSpectrumAnalyzerN9010A::GetRbwValueA(float rbw) {
    return N9010ValueA().ValueFor(rbw);
}

int32_t CSpectrumAnalyzerN9010A::CountActiveCells() {
    return static_cast<int16_t>(GetActiveProbeCellCount());
}

// The RBW is unused; the count is that of the active probe cells.
int32_t CSpectrumAnalyzerN9010A::GetCellsPerSweep(float /*rbw*/) {
    return CountActiveCells();
}

// Every path returns true; only m_dcCoupled records the outcome. AC clears the flag without a
// query. DC is read back within 3000 ms and set only when the status is non-negative and the reply
// contains "DC"; if the query write fails, the flag keeps its previous value.
bool CSpectrumAnalyzerN9010A::SetInputCoupling(bool dc) {
    if (!dc) {
        WriteCommand(":INP:COUP AC;\n");
        m_dcCoupled = 0;
        return true;
    }
    WriteCommand(":INP:COUP DC;\n");
    if (WriteCommand(":INP:COUP?;\n") < 0) {
        return true;
    }
    const std::string reply = ReadReplyWithin(3000);
    const Status status = m_lastStatus;
    m_dcCoupled = status >= 0 && reply.find("DC") != std::string::npos ? 1 : 0;
    return true;
}

} // namespace orv
