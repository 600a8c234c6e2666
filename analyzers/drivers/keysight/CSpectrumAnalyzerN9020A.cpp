/*
 * Supplies the N9020 and N9030 branches of the X-series family. They reuse the N9010A bodies and
 * replace the rows, RBW tables and the steps where these instruments differ. Both branches look up
 * a gate delay from the RBW read back and check the SCPI error queue in CheckStatus. They also
 * skip the calibration step and the pre-amp read-back, and wait for sweeps with an *OPC? poll. The
 * N9030 branch also overrides trigger, sweep time, point count, resolution, centre frequency and
 * coupling, so that kNarrowRbw skips the gate and gets its own point count and noise-floor
 * correction.
 */
#include "analyzers/drivers/keysight/CSpectrumAnalyzerN9020A.h"

#include "platform/CLocale.h"
#include "platform/log/InformationLog.h"

#include <algorithm>
#include <limits>

namespace orv {

namespace {

using namespace visa;
using R = RbwComparison;
using std::chrono::milliseconds;

// Threshold -1 keeps the base default; no gated-sweep query; sweep points 101 to 40001.
constexpr XSeriesModelRow kN9020A{"N9020A", true,  5000, 0.00002, 26500, 0.00001, 10,
                                  -1.0,     40001, 101,  40001,   0,     false};
// Points run from 1 to 100001, so the clamp keeps every count from 0 up to 100001 unchanged.
constexpr XSeriesModelRow kN9020B{"N9020B", true,   5000, 0.00001, 50000, 0.000001, 8,
                                  -1.0,     100001, 1,    100001,  0,     false};
// The N9030 rows open without a log line, use a 50000 ms time-out, and carry the narrow point
// count of 3 that SetSpectralSweepPoints sends.
constexpr XSeriesModelRow kN9030A{"N9030A", false, 50000, 0.000003, 26500, 0.00001, 10,
                                  -1.0,     40001, 101,   40001,    3,     false};
constexpr XSeriesModelRow kN9030B{"N9030B", false, 50000, 0.000003, 50000, 0.00001, 10,
                                  -1.0,     40001, 101,   40001,    3,     false};

// Unlike the N9010 tables there is no Always row; the 0.0003 and 0.0001 entries are Equal rules.
const RbwRuleTable& N9020TimingA() {
    static const RbwRuleTable table({{R::AtLeast, 0.03f, 1},
                                     {R::AtLeast, 0.01f, 2},
                                     {R::AtLeast, 0.003f, 8},
                                     {R::AtLeast, 0.001f, 30},
                                     {R::Equal, 0.0003f, 300},
                                     {R::Equal, 0.0001f, 250}},
                                    1);
    return table;
}
// Every rule here is Equal, so only these six RBWs have listed values.
const RbwRuleTable& N9020TimingB() {
    static const RbwRuleTable table({{R::Equal, 0.01f, 3},
                                     {R::Equal, 0.0091f, 3},
                                     {R::Equal, 0.003f, 3},
                                     {R::Equal, 0.001f, 11},
                                     {R::Equal, 0.0003f, 27},
                                     {R::Equal, 0.0001f, 50}},
                                    1);
    return table;
}
// Gate lengths in microseconds, 200 to 5000 for the listed RBWs; the N9030 table gives 1000 at
// 0.0001 MHz instead.
const RbwRuleTable& N9020Gate() {
    static const RbwRuleTable table({{R::Equal, 0.01f, 200},
                                     {R::Equal, 0.0091f, 200},
                                     {R::Equal, 0.003f, 200},
                                     {R::Equal, 0.001f, 500},
                                     {R::Equal, 0.0003f, 700},
                                     {R::Equal, 0.0001f, 5000}},
                                    100);
    return table;
}
// Gate delays in microseconds, sent by SendGateSequence; 0.0001 MHz has no row here, while the
// N9030 delay table gives it 5000.
const RbwRuleTable& N9020Delay() {
    static const RbwRuleTable table(
        {{R::Equal, 0.01f, 100}, {R::Equal, 0.003f, 100}, {R::Equal, 0.001f, 500}, {R::Equal, 0.0003f, 2000}},
        0);
    return table;
}

// Same as the N9020 timing A except that 0.0003 MHz gives 100 instead of 300.
const RbwRuleTable& N9030TimingA() {
    static const RbwRuleTable table({{R::AtLeast, 0.03f, 1},
                                     {R::AtLeast, 0.01f, 2},
                                     {R::AtLeast, 0.003f, 8},
                                     {R::AtLeast, 0.001f, 30},
                                     {R::Equal, 0.0003f, 100},
                                     {R::Equal, 0.0001f, 250}},
                                    1);
    return table;
}
// Lacks the 0.0091 row of the N9020 table, and 0.0001 gives 220 instead of 50.
const RbwRuleTable& N9030TimingB() {
    static const RbwRuleTable table({{R::Equal, 0.01f, 3},
                                     {R::Equal, 0.003f, 3},
                                     {R::Equal, 0.001f, 11},
                                     {R::Equal, 0.0003f, 27},
                                     {R::Equal, 0.0001f, 220}},
                                    1);
    return table;
}
const RbwRuleTable& N9030Gate() {
    static const RbwRuleTable table({{R::Equal, 0.01f, 200},
                                     {R::Equal, 0.003f, 200},
                                     {R::Equal, 0.001f, 500},
                                     {R::Equal, 0.0003f, 700},
                                     {R::Equal, 0.0001f, 1000}},
                                    150);
    return table;
}
const RbwRuleTable& N9030Delay() {
    static const RbwRuleTable table({{R::Equal, 0.01f, 100},
                                     {R::Equal, 0.003f, 100},
                                     {R::Equal, 0.001f, 500},
                                     {R::Equal, 0.0003f, 2000},
                                     {R::Equal, 0.0001f, 5000}},
                                    0);
    return table;
}

} // namespace

CSpectrumAnalyzerN9020A::CSpectrumAnalyzerN9020A() : CSpectrumAnalyzerN9020A(kN9020A) {}
CSpectrumAnalyzerN9020A::CSpectrumAnalyzerN9020A(const XSeriesModelRow& row) : CSpectrumAnalyzerN9010A(row) {}
CSpectrumAnalyzerN9020B::CSpectrumAnalyzerN9020B() : CSpectrumAnalyzerN9020A(kN9020B) {}
// N9030A derives from N9020A, so it inherits the error-queue CheckStatus, the pre-amp and
// calibration choices, the *OPC? wait and the gate-delay lookup.
CSpectrumAnalyzerN9030A::CSpectrumAnalyzerN9030A() : CSpectrumAnalyzerN9030A(kN9030A) {}
CSpectrumAnalyzerN9030A::CSpectrumAnalyzerN9030A(const XSeriesModelRow& row) : CSpectrumAnalyzerN9020A(row) {}
CSpectrumAnalyzerN9030B::CSpectrumAnalyzerN9030B() : CSpectrumAnalyzerN9030A(kN9030B) {}

XSeriesRbwTables CSpectrumAnalyzerN9020A::MxaRbwTables() {
    return {N9020TimingA(), N9020TimingB(), N9020Gate()};
}

const RbwRuleTable& CSpectrumAnalyzerN9020A::MxaGateDelayTable() {
    return N9020Delay();
}

// Both N9020A overrides forward to the N9020 accessors, so N9020B uses the same tables; N9030A
// replaces both overrides.
XSeriesRbwTables CSpectrumAnalyzerN9020A::RbwTables() const {
    return MxaRbwTables();
}

const RbwRuleTable& CSpectrumAnalyzerN9020A::GateDelayTable() const {
    return MxaGateDelayTable();
}

XSeriesRbwTables CSpectrumAnalyzerN9030A::RbwTables() const {
    return {N9030TimingA(), N9030TimingB(), N9030Gate()};
}

const RbwRuleTable& CSpectrumAnalyzerN9030A::GateDelayTable() const {
    return N9030Delay();
}

// The flag is cleared first so an earlier error does not linger. Only a failed query returns
// false; a reported error returns true with m_errorFlag set.
bool CSpectrumAnalyzerN9020A::CheckStatus() {
    m_errorFlag = 0;
    int32_t code = 0;
    if (!QueryErrorCode(":SYST:ERR?;\n", code)) {
        return false;
    }
    if (IsReportedError(code)) {
        m_errorFlag = 1;
    }
    return true;
}

bool CSpectrumAnalyzerN9020A::SetupSpectrumAnalyzer() {
    // No ":CAL:AUTO OFF;" for this branch.
    return SendSetupCommands(false);
}

bool CSpectrumAnalyzerN9020A::SetPreAmp(bool on) {
    // Without read back, the pre-amp is recorded as on without a query.
    return SendPreAmp(on, false);
}

// Sets continuous mode, sends :INIT, then polls *OPC? with the given pause until it answers 1.
// With pointsMustHold, the count read back must equal the one set, and m_sweepPoints is restored
// after the read so the set count is kept. For example, 401 set and 400 read fails with the
// message and clears command-valid.
bool CSpectrumAnalyzerN9020A::SweepAndWaitForOpc(milliseconds pause, bool pointsMustHold) {
    if (!SetContinuousSweep(true)) {
        return false;
    }
    if (!SendStatusOnly(":INIT;\n") || !PollUntilOne("*OPC?;\n", false, pause)) {
        return false;
    }
    if (pointsMustHold) {
        const int32_t held = m_sweepPoints;
        const int32_t read = ReadSweepPoints();
        const bool valid = IsQueryValid();
        m_sweepPoints = held;
        if (!valid || read != held) {
            m_commandValid = 0;
            TellFailure(FormatC("Spectrum analyzer: %d sweep points read back after the sweep, %d set.",
                                static_cast<int>(read), static_cast<int>(held)));
            return false;
        }
    }
    if (m_lastStatus < 0 || !PassesErrorCheck()) {
        m_commandValid = 0;
        return false;
    }
    return true;
}

bool CSpectrumAnalyzerN9020A::SweepAndWait() {
    // The poll's shortest pause, so that its bound is measured.
    return SweepAndWaitForOpc(kDefaultPollPause, false);
}

// Unlike the N9010A trigger, the armed poll runs whatever the coupling, and the final :INIT
// carries *WAI.
bool CSpectrumAnalyzerN9020A::TriggeredSweepWaiting() {
    if (!SetContinuousSweep(true)) {
        return false;
    }
    if (!SendStatusOnly(":Trigger:Source External1;\n") || !SendStatusOnly(":INIT;\n")) {
        return false;
    }
    if (!PollForTriggerArmed()) {
        return false;
    }
    return SendStatusOnly(":Trigger:Source Immediate;\n") && SendStatusOnly(":INIT; *WAI;\n");
}

bool CSpectrumAnalyzerN9020A::TriggeredSweep() {
    return TriggeredSweepWaiting();
}

// The virtual GateDelayTable gives N9030A its own delays; the result is kept in m_gateDelay for
// GetStoredGateDelay.
int32_t CSpectrumAnalyzerN9020A::GetGateDelay() {
    m_gateDelay = GateDelayTable().ValueFor(ReadResolution());
    return m_gateDelay;
}

// Non-zero goes to the base. For zero, an RBW read validly as exactly kNarrowRbw gets only a
// verified immediate trigger. Any other value, or a failed read, takes the gate sequence, without
// the base's gated-sweep query.
bool CSpectrumAnalyzerN9030A::SetInternalTriger(int32_t internal) {
    if (internal != 0) {
        return CSpectrumAnalyzerN9010A::SetInternalTriger(internal);
    }
    const float rbw = ReadResolution();
    if (IsQueryValid() && rbw == kNarrowRbw) {
        return SendVerified(":Trigger:RF:Source Immediate;\n");
    }
    return SendGateSequence();
}

// At the narrow RBW nothing is sent and the call succeeds; the ms argument is ignored on both
// paths.
bool CSpectrumAnalyzerN9030A::SetSweepTimeFloat(float /*ms*/) {
    const float rbw = ReadResolution();
    if (IsQueryValid() && rbw == kNarrowRbw) {
        return true;
    }
    return SendSweepTimeFromGate();
}

// Narrow here means at or below kNarrowRbw, while the other N9030A methods test equality. Narrow
// sends the row's 3 points; otherwise 2*cells+1 is clamped, so 200 cells give 401. The count is
// stored before it is sent.
bool CSpectrumAnalyzerN9030A::SetSpectralSweepPoints(int32_t cells) {
    const float rbw = ReadResolution();
    const bool narrow = IsQueryValid() && rbw <= kNarrowRbw;
    int32_t points = m_row.narrowRbwPointCount;
    if (!narrow) {
        const int64_t wanted = static_cast<int64_t>(GetPointsPerCell()) * cells + 1;
        points = ClampSweepPoints(
            wanted > std::numeric_limits<int32_t>::max() ? -1 : static_cast<int32_t>(wanted));
    }
    m_sweepPoints = points;
    if (!SendVerified(FormatC(":Sweep:Points %d ;\n", static_cast<int>(points)))) {
        return false;
    }
    if (narrow) {
        // The marker follows the centre; a failure is noted and the set-up goes on.
        SendStatusOnly(":Calculate:Marker1:CENT;\n");
    }
    // Only the read's validity and the error check matter; the value is not compared with the
    // count set.
    ReadSweepPoints();
    if (!IsQueryValid() || !PassesErrorCheck()) {
        m_commandValid = 0;
        return false;
    }
    return true;
}

// Normally the video bandwidth equals the RBW and noise-floor correction is off. At kNarrowRbw the
// video is 0.000001 MHz and the correction goes on; a span read as zero is first set to 0.003 MHz
// and followed by a 0.0001 MHz bandwidth. The error check runs before the verified video command.
bool CSpectrumAnalyzerN9030A::SetResolution(float mhz) {
    m_requestedRbw = mhz;
    if (!SendStatusOnly(FormatC(":Bandwidth %f MHZ;\n", static_cast<double>(mhz)))) {
        return false;
    }
    double video = mhz;
    if (mhz != kNarrowRbw) {
        if (!SendStatusOnly(":SENS:CORR:NOIS:FLO OFF;\n")) {
            return false;
        }
    } else {
        video = 0.000001;
        const float span = ReadSpan();
        if (IsQueryValid() && span == 0.0f) {
            if (!SetSpan(0.003f) || !SendStatusOnly(":Bandwidth 0.0001 MHZ;\n")) {
                return false;
            }
        }
        if (!SendStatusOnly(":SENS:CORR:NOIS:FLO ON;\n")) {
            return false;
        }
    }
    if (!PassesErrorCheck()) {
        m_commandValid = 0;
        return false;
    }
    return SendVerified(FormatC(":Bandwidth:Video %f MHZ;\n", video));
}

// Each centre change also turns IF gain sweeping off and the pre-amp on in its low band, each
// command verified in order.
bool CSpectrumAnalyzerN9030A::SetCenterFrequency(float mhz) {
    return SendVerifiedAll({FormatC(":Frequency:Center %f MHZ;\n", static_cast<double>(mhz)),
                            ":IF:GAIN:SWEP OFF;\n", ":POW:GAIN ON;\n", ":POW:GAIN:BAND LOW;\n"});
}

// The flag is set from the request; the coupling is not read back.
bool CSpectrumAnalyzerN9030A::SetInputCoupling(bool dc) {
    if (WriteCommand(dc ? "INPut:COUPling DC;\n" : "INPut:COUPling AC;\n") < 0) {
        m_commandValid = 0;
        return false;
    }
    m_dcCoupled = dc ? 1 : 0;
    return true;
}

// Returns false with dc unchanged when the reply starts with neither letter; only a failed write
// or read clears command-valid. DropRestOfReply discards whatever remains of the reply before the
// first character is judged.
bool CSpectrumAnalyzerN9030A::IsDcCoupled(bool& dc) {
    if (WriteCommand("INPut:COUPling?;\n") < 0) {
        m_commandValid = 0;
        return false;
    }
    // The reply is one line ("AC" or "DC"); its first character decides.
    const std::string reply = ReadReply(128);
    if (m_lastStatus < 0) {
        m_commandValid = 0;
        return false;
    }
    DropRestOfReply();
    if (!reply.empty() && reply[0] == 'A') {
        dc = false;
        return true;
    }
    if (!reply.empty() && reply[0] == 'D') {
        dc = true;
        return true;
    }
    return false;
}

// Polls every 100 ms and requires the point count read back after the sweep to match the one set.
bool CSpectrumAnalyzerN9030A::SweepAndWait() {
    return SweepAndWaitForOpc(milliseconds(100), true);
}

} // namespace orv
