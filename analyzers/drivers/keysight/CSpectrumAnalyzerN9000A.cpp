/*
 * Drives the N9000A and N9000B on the N9010A base, each with its own model row and a fixed
 * firmware generation: 2 for the A, 0 for the B. QueryFirmwareGeneration reads the identity but
 * always restores that fixed value. The B's timing and gate overrides use the base tables only at
 * generation 0 and fixed values otherwise, so the generation chosen at construction decides which
 * path they take. TriggeredSweep arms on the external trigger and then fires an immediate one,
 * polling status between the steps unless the input is DC-coupled.
 */
#include "analyzers/drivers/keysight/CSpectrumAnalyzerN9000A.h"

#include "platform/clock/Clock.h"
#include "platform/log/InformationLog.h"

#include <chrono>
#include <limits>

namespace orv {

namespace {

using R = RbwComparison;

// The two rows are identical; the models differ only in the generation their constructors pass.
constexpr XSeriesModelRow kN9000A{"N9000A", true,  5000, 0.009, 26500, 0.0001, 10,
                                  0.000031, 10001, 101,  10001, 0,     false};
constexpr XSeriesModelRow kN9000B{"N9000B", true,  5000, 0.009, 26500, 0.0001, 10,
                                  0.000031, 10001, 101,  10001, 0,     false};

// The tables of the firmware generation the checks set (no manual timing).
const RbwRuleTable& TimingA() {
    static const RbwRuleTable table({{R::AtLeast, 3.0f, 1},
                                     {R::AtLeast, 1.0f, 1},
                                     {R::AtLeast, 0.3f, 1},
                                     {R::AtLeast, 0.1f, 1},
                                     {R::AtLeast, 0.03f, 1},
                                     {R::Above, 0.01f, 40},
                                     {R::AtLeast, 0.0091f, 40},
                                     {R::AtLeast, 0.009f, 40},
                                     {R::AtLeast, 0.003f, 100},
                                     {R::AtLeast, 0.001f, 300},
                                     {R::AtLeast, 0.0003f, 1000},
                                     {R::AtLeast, 0.0001f, 1500},
                                     {R::AtLeast, 0.00003f, 8000},
                                     {R::Always, 0.0f, 1}});
    return table;
}
const RbwRuleTable& TimingB() {
    static const RbwRuleTable table({{R::AtLeast, 3.0f, 1},
                                     {R::AtLeast, 1.0f, 1},
                                     {R::AtLeast, 0.3f, 1},
                                     {R::AtLeast, 0.1f, 1},
                                     {R::AtLeast, 0.03f, 1},
                                     {R::Above, 0.01f, 1},
                                     {R::AtLeast, 0.0091f, 10},
                                     {R::AtLeast, 0.009f, 10},
                                     {R::AtLeast, 0.003f, 100},
                                     {R::AtLeast, 0.001f, 180},
                                     {R::AtLeast, 0.0003f, 300},
                                     {R::AtLeast, 0.0001f, 400},
                                     {R::AtLeast, 0.00003f, 600},
                                     {R::Always, 0.0f, 900}});
    return table;
}
const RbwRuleTable& Gate() {
    // Exactly 0.003 has its own row, 2200, ahead of the at-least row for the same threshold, which
    // gives 4800.
    static const RbwRuleTable table({{R::AtLeast, 3.0f, 10},
                                     {R::AtLeast, 1.0f, 64},
                                     {R::AtLeast, 0.3f, 128},
                                     {R::AtLeast, 0.1f, 144},
                                     {R::AtLeast, 0.03f, 200},
                                     {R::Above, 0.01f, 480},
                                     {R::AtLeast, 0.0091f, 480},
                                     {R::AtLeast, 0.009f, 4800},
                                     {R::Equal, 0.003f, 2200},
                                     {R::AtLeast, 0.003f, 4800},
                                     {R::AtLeast, 0.001f, 4800},
                                     {R::AtLeast, 0.0003f, 12000},
                                     {R::AtLeast, 0.0001f, 20000},
                                     {R::AtLeast, 0.00003f, 65000},
                                     {R::Always, 0.0f, 65000}});
    return table;
}
const RbwRuleTable& RbwWaits() {
    static const RbwRuleTable table(
        {{R::AtLeast, 0.0003f, 0, 100}, {R::AtLeast, 0.0001f, 0, 500}, {R::AtLeast, 0.000029f, 0, 1000}});
    return table;
}

} // namespace

CSpectrumAnalyzerN9000A::CSpectrumAnalyzerN9000A() : CSpectrumAnalyzerN9000A(kN9000A, 2) {}

// The generation is kept twice: m_checkedGeneration holds it so that QueryFirmwareGeneration can
// restore m_firmwareGeneration afterwards.
CSpectrumAnalyzerN9000A::CSpectrumAnalyzerN9000A(const XSeriesModelRow& row, int32_t generation)
    : CSpectrumAnalyzerN9010A(row), m_checkedGeneration(generation) {
    m_firmwareGeneration = generation;
}

CSpectrumAnalyzerN9000B::CSpectrumAnalyzerN9000B() : CSpectrumAnalyzerN9000B(kN9000B) {}
// Generation 0 makes the B's timing and gate overrides defer to the N9000A tables.
CSpectrumAnalyzerN9000B::CSpectrumAnalyzerN9000B(const XSeriesModelRow& row)
    : CSpectrumAnalyzerN9000A(row, 0) {}

XSeriesRbwTables CSpectrumAnalyzerN9000A::RbwTables() const {
    return {TimingA(), TimingB(), Gate()};
}

// The identity reply is read after a 100 ms wait and kept as it arrived, and the buffers are
// flushed. The generation is then reset to the constructor's value, so the query never changes it.
void CSpectrumAnalyzerN9000A::QueryFirmwareGeneration() {
    WriteCommand("*IDN?\n");
    ClockSleep(std::chrono::milliseconds(100));
    // Only the bytes that arrived count; the generation does not depend on them.
    m_firmwareIdentity = ReadReply(kReplyBufferSize);
    FlushBuffers();
    m_firmwareGeneration = m_checkedGeneration;
}

bool CSpectrumAnalyzerN9000A::SetSpectralSweepPoints(int32_t cells) {
    if (IsNarrowRbw()) {
        return SendNarrowSpectralPoints();
    }
    (void)cells;
    // The cells argument is ignored. The count comes from GetCellsPerSweep, and a product past the
    // int32 range becomes -1, which SetSweepPoints treats as out of range.
    const int64_t points = static_cast<int64_t>(GetCellsPerSweep(0.0f)) * GetPointsPerCell() + 1;
    return SetSweepPoints(points > std::numeric_limits<int32_t>::max() ? -1 : static_cast<int32_t>(points));
}

bool CSpectrumAnalyzerN9000A::SetContinuousSweep(bool single) {
    return SendVerified(single ? ":Initiate:Continuous off;\n" : ":Initiate:Continuous on;\n");
}

// Arms with an external-trigger INIT, then fires with an immediate-trigger INIT. When DC-coupled,
// the armed poll and the final condition poll are skipped and a status message goes to
// TellFailure, but the sweep continues. The result finally rests on m_lastStatus being
// non-negative.
bool CSpectrumAnalyzerN9000A::TriggeredSweep() {
    if (!SendStatusOnly(":Trigger:Source External1;\n") || !SendStatusOnly(":INIT;\n")) {
        return false;
    }
    const bool dc = m_dcCoupled != 0;
    if (dc) {
        TellFailure("Error waiting for SA status, expecting: 56 got: 0");
    } else if (!PollForTriggerArmed()) {
        return false;
    }
    if (!SendStatusOnly(":Trigger:Source Immediate;\n") || !SendStatusOnly(":INIT;\n")) {
        return false;
    }
    if (!dc && !PollUntilValue(":Status:Operation:Condition?;\n", true, 24)) {
        return false;
    }
    return m_lastStatus >= 0;
}

void CSpectrumAnalyzerN9000A::WaitForRbw(float rbw) {
    RbwWaits().Apply(rbw, nullptr);
}

// The delay is always 0, and the stored m_gateDelay is reset to match.
int32_t CSpectrumAnalyzerN9000A::GetGateDelay() {
    m_gateDelay = 0;
    return m_gateDelay;
}

// When the active cells give too few points, a count that reaches the row minimum is used: with a
// minimum of 101 that is 101/2 + 1 = 51 cells, which at two points per cell gives 102.
int32_t CSpectrumAnalyzerN9000A::GetCellsPerSweep(float /*rbw*/) {
    const int32_t cells = CountActiveCells();
    if (static_cast<int64_t>(cells) * GetPointsPerCell() >= m_row.minSweepPoints) {
        return cells;
    }
    return m_row.minSweepPoints / 2 + 1;
}

// At any nonzero generation the B's timings are a flat 1 rather than a table value.
int32_t CSpectrumAnalyzerN9000B::GetRbwTimingA(float rbw) {
    return m_firmwareGeneration == 0 ? CSpectrumAnalyzerN9000A::GetRbwTimingA(rbw) : 1;
}

int32_t CSpectrumAnalyzerN9000B::GetRbwTimingB(float rbw) {
    return m_firmwareGeneration == 0 ? CSpectrumAnalyzerN9000A::GetRbwTimingB(rbw) : 1;
}

// At a nonzero generation the gate length is whatever m_gateLength currently holds.
int32_t CSpectrumAnalyzerN9000B::GetGateLength(float rbw) {
    return m_firmwareGeneration == 0 ? CSpectrumAnalyzerN9000A::GetGateLength(rbw) : m_gateLength;
}

} // namespace orv
