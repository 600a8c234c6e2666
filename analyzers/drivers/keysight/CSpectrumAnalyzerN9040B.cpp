/*
 * Builds the N9040B driver on the N9010A body by passing it a fixed model row, then replaces a few
 * steps with this model's commands and timing. Three RBW-indexed tables are handed out together
 * through RbwTables, and a fourth is applied on its own after an RBW change. Setup runs the shared
 * setup commands before turning auto calibration off. A triggered sweep arms on the external
 * trigger, polls until armed and only then switches to an immediate sweep. Trace reads clear the
 * query-valid flag on any failure and return null or the previous trace instead of fresh data.
 */
#include "analyzers/drivers/keysight/CSpectrumAnalyzerN9040B.h"

#include "platform/CLocale.h"
#include "platform/clock/Clock.h"
#include "platform/log/InformationLog.h"

#include <chrono>
#include <limits>

namespace orv {

namespace {

using R = RbwComparison;

// The model's fixed row, handed whole to the N9010A base constructor.
constexpr XSeriesModelRow kN9040B{"N9040B", false, 50000, 0.000003, 26500, 0.00001, 10,
                                  0.0,      40001, 101,   40001,    3,     true};

// Each table is a function-local static, built once on first call and returned by reference. Its
// rows run from the largest RBW threshold down and end in an Always row that takes whatever no
// earlier row matched.
const RbwRuleTable& TimingA() {
    static const RbwRuleTable table({{R::AtLeast, 0.3f, 22},
                                     {R::AtLeast, 0.1f, 20},
                                     {R::AtLeast, 0.029f, 20},
                                     {R::AtLeast, 0.0099f, 20},
                                     {R::AtLeast, 0.0091f, 33},
                                     {R::AtLeast, 0.009f, 33},
                                     {R::AtLeast, 0.0089f, 44},
                                     {R::AtLeast, 0.003f, 44},
                                     {R::AtLeast, 0.0029f, 266},
                                     {R::AtLeast, 0.00099f, 266},
                                     {R::AtLeast, 0.00029f, 2222},
                                     {R::AtLeast, 0.0001f, 3333},
                                     {R::AtLeast, 0.000099f, 3333},
                                     {R::AtLeast, 0.000029f, 4444},
                                     {R::Always, 0.0f, 1}},
                                    0, ManualTimingValue::SwitchTime);
    return table;
}
// Same thresholds as TimingA but different values and a different Always value, tagged with
// SwitchWait instead of SwitchTime.
const RbwRuleTable& TimingB() {
    static const RbwRuleTable table({{R::AtLeast, 0.3f, 55},
                                     {R::AtLeast, 0.1f, 55},
                                     {R::AtLeast, 0.029f, 88},
                                     {R::AtLeast, 0.0099f, 155},
                                     {R::AtLeast, 0.0091f, 175},
                                     {R::AtLeast, 0.009f, 175},
                                     {R::AtLeast, 0.0089f, 175},
                                     {R::AtLeast, 0.003f, 333},
                                     {R::AtLeast, 0.0029f, 333},
                                     {R::AtLeast, 0.00099f, 999},
                                     {R::AtLeast, 0.00029f, 5555},
                                     {R::AtLeast, 0.0001f, 6666},
                                     {R::AtLeast, 0.000099f, 6666},
                                     {R::AtLeast, 0.000029f, 11111},
                                     {R::Always, 0.0f, 900}},
                                    0, ManualTimingValue::SwitchWait);
    return table;
}
// The gate table's Always row is 65000, far above every threshold row.
const RbwRuleTable& Gate() {
    static const RbwRuleTable table({{R::AtLeast, 0.3f, 22},
                                     {R::AtLeast, 0.1f, 22},
                                     {R::AtLeast, 0.029f, 55},
                                     {R::AtLeast, 0.0099f, 55},
                                     {R::AtLeast, 0.0091f, 55},
                                     {R::AtLeast, 0.009f, 150},
                                     {R::AtLeast, 0.0089f, 150},
                                     {R::AtLeast, 0.003f, 222},
                                     {R::AtLeast, 0.0029f, 222},
                                     {R::AtLeast, 0.00099f, 500},
                                     {R::AtLeast, 0.00029f, 1000},
                                     {R::AtLeast, 0.0001f, 1000},
                                     {R::AtLeast, 0.000099f, 2000},
                                     {R::AtLeast, 0.000029f, 2000},
                                     {R::Always, 0.0f, 65000}},
                                    0, ManualTimingValue::GateLength);
    return table;
}
// The pause after an RBW change (the values are not used).
const RbwRuleTable& RbwWaits() {
    // Unlike the three tables above, this one has no Always row, and each row carries a fourth
    // value after the zero.
    static const RbwRuleTable table({{R::AtLeast, 0.00099f, 0, 100},
                                     {R::AtLeast, 0.0003f, 0, 1000},
                                     {R::AtLeast, 0.0001f, 0, 1500},
                                     {R::AtLeast, 0.000029f, 0, 2000}});
    return table;
}

} // namespace

CSpectrumAnalyzerN9040B::CSpectrumAnalyzerN9040B() : CSpectrumAnalyzerN9010A(kN9040B) {}

XSeriesRbwTables CSpectrumAnalyzerN9040B::RbwTables() const {
    // The order is TimingA, TimingB, then the gate table.
    return {TimingA(), TimingB(), Gate()};
}

bool CSpectrumAnalyzerN9040B::SetupSpectrumAnalyzer() {
    if (!SendSetupCommands(false)) {
        return false;
    }
    // Sent unverified and its result is ignored, so setup reports success once the shared setup
    // commands pass.
    WriteCommand(":CAL:AUTO OFF;\n");
    return true;
}

bool CSpectrumAnalyzerN9040B::SetResolution(float mhz) {
    // Stored before anything is sent, so it holds the request even when a command below fails.
    m_requestedRbw = mhz;
    // The && chain stops at the first failure: the bandwidth is only status-checked, while
    // noise-floor correction off and the video bandwidth, set equal to the RBW, are verified.
    return SendStatusOnly(FormatC(":Bandwidth %f MHZ;\n", static_cast<double>(mhz))) &&
           SendVerified(":SENS:CORR:NOIS:FLO OFF;\n") &&
           SendVerified(FormatC(":Bandwidth:Video %f MHZ;\n", static_cast<double>(mhz)));
}

bool CSpectrumAnalyzerN9040B::SetSpectralSweepPoints(int32_t cells) {
    // A narrow RBW has its own point setting; otherwise `cells` is ignored and the count comes
    // from the model's cells per sweep.
    if (IsNarrowRbw()) {
        return SendNarrowSpectralPoints();
    }
    // Multiplied in 64 bits before narrowing to int32; for example 200 cells at 5 points per cell
    // gives 1000 points.
    const int64_t points = static_cast<int64_t>(GetCellsPerSweep(0.0f)) * GetPointsPerCell();
    m_sweepPoints = static_cast<int32_t>(points);
    (void)cells;
    return SendStatusOnly(FormatC(":Sweep:Points %d ;\n", static_cast<int>(m_sweepPoints)));
}

bool CSpectrumAnalyzerN9040B::TriggeredSweep() {
    // Single-sweep mode comes first, so the INIT below starts one sweep armed on External1.
    if (!SetContinuousSweep(true)) {
        return false;
    }
    if (!SendStatusOnly(":Trigger:Source External1;\n") || !SendStatusOnly(":INIT;\n")) {
        return false;
    }
    // The source switches to Immediate only after the poll sees the trigger armed; a failed poll
    // leaves the external source set.
    if (!PollForTriggerArmed()) {
        return false;
    }
    return SendStatusOnly(":Trigger:Source Immediate;\n") && SendStatusOnly(":INIT; *WAI;\n");
}

const float* CSpectrumAnalyzerN9040B::QueryScan() {
    const float* trace = CSpectrumAnalyzerN9010A::QueryScan();
    // Null whenever the base read left the query marked invalid, even if it returned a buffer.
    return IsQueryValid() ? trace : nullptr;
}

const float* CSpectrumAnalyzerN9040B::ReadTraceDataCount(int32_t count) {
    // Set before the checks, so only this read's failures clear it.
    m_queryValid = 1;
    // The count must lie in 1..kMaxTracePoints; outside it the failure is logged and nothing is
    // sent.
    if (count < 1 || count > kMaxTracePoints) {
        m_queryValid = 0;
        TellFailure(FormatC("Spectrum analyzer: %d trace values is not a count that can be read.",
                            static_cast<int>(count)));
        return nullptr;
    }
    if (WriteCommand(":Trace? trace1;\n") < 0) {
        m_queryValid = 0;
        return nullptr;
    }
    const float* trace = ReadReal32Trace(count, false);
    // A read that itself failed returns its own result; a read that succeeded but fails the error
    // check gives the previous trace for `count` points.
    if (IsQueryValid() && !PassesErrorCheck()) {
        return KeepPreviousTrace(count);
    }
    return trace;
}

void CSpectrumAnalyzerN9040B::WaitSettle(float /*rbw*/) {
    // A fixed 200 ms for every RBW.
    ClockSleep(std::chrono::milliseconds(200));
}

void CSpectrumAnalyzerN9040B::WaitForRbw(float rbw) {
    // The pause comes from the wait table, with a null second argument.
    RbwWaits().Apply(rbw, nullptr);
}

} // namespace orv
