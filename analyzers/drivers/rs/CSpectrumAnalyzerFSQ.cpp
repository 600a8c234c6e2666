/*
 * Gives the FSQ model on the FSL base: its row (30001 maximum points, 0.00003 MHz smallest RBW, 10
 * ms settle) and three RBW tables. It rounds spectral sweep points down to a hundred and adds 101.
 * Before a triggered sweep it waits for pending operations. It reads the trace as one raw block of
 * 32-bit reals, and falls back to the previous trace when the block is short or the status check
 * fails.
 */
#include "analyzers/drivers/rs/CSpectrumAnalyzerFSQ.h"

#include "analyzers/drivers/scpi/ScpiBlockData.h"
#include "platform/CLocale.h"
#include "platform/clock/Clock.h"
#include "platform/log/InformationLog.h"

#include <chrono>
#include <vector>

namespace orv {

namespace {

using namespace visa;
using R = RbwComparison;

const RbwRuleTable& TimingA() {
    static const RbwRuleTable table({{R::AtLeast, 0.03f, 0},
                                     {R::AtLeast, 0.01f, 10},
                                     {R::AtLeast, 0.003f, 15},
                                     {R::AtLeast, 0.001f, 35},
                                     {R::Equal, 0.0003f, 79},
                                     {R::Equal, 0.0001f, 400, 50},
                                     {R::Equal, 0.00003f, 1500, 2000}},
                                    1);
    return table;
}

const RbwRuleTable& TimingB() {
    static const RbwRuleTable table({{R::Above, 0.01f, 0},
                                     {R::Equal, 0.01f, 5},
                                     {R::Equal, 0.003f, 10},
                                     {R::AtLeast, 0.0003f, 10},
                                     {R::AtLeast, 0.0001f, 50},
                                     {R::AtMost, 0.00003f, 50}},
                                    1000);
    return table;
}

const RbwRuleTable& Gate() {
    static const RbwRuleTable table({{R::Equal, 0.01f, 15},
                                     {R::Equal, 0.003f, 45},
                                     {R::Equal, 0.001f, 80},
                                     {R::Equal, 0.0003f, 200},
                                     {R::Equal, 0.0001f, 1000},
                                     {R::AtMost, 0.00003f, 3000}},
                                    10);
    return table;
}

RsModelRow ModelRow() {
    RsModelRow row{"R&S-FSQ", 32001, 30001, 155, -1, 0.00003, 2, "GatedSweep", -1.0, {}};
    row.openWithTimeout = true;
    row.settleMs = 10;
    return row;
}

} // namespace

CSpectrumAnalyzerFSQ::CSpectrumAnalyzerFSQ() : CSpectrumAnalyzerFSL(ModelRow()) {}

RsRbwTables CSpectrumAnalyzerFSQ::RbwTables() const {
    return {TimingA(), TimingB(), Gate()};
}

bool CSpectrumAnalyzerFSQ::SetSpectralSweepPoints(int32_t count) {
    // For example, 1000 cells times 2 gives 2000, sent as 2101; 0 cells gives 101.
    const int64_t clamped = ClampSweepPoints(static_cast<int64_t>(count) * GetPointsPerCell());
    // The count read back sizes the trace, so a count past the maximum (30001 gives 30101) is harmless.
    return SendSweepPoints(static_cast<int32_t>(clamped / 100 * 100 + 101));
}

bool CSpectrumAnalyzerFSQ::TriggeredSweep() {
    if (!SetContinuousSweep(true)) {
        return false;
    }
    // The "*OPC?" poll lets earlier settings finish; the 50 ms pause follows, and the sweep then
    // starts with status-only checking.
    if (!PollUntilOne("*OPC?\n", false)) {
        return false;
    }
    ClockSleep(std::chrono::milliseconds(50));
    return SendStatusOnly(":INIT; *WAI;\n");
}

const float* CSpectrumAnalyzerFSQ::QueryScan() {
    m_queryValid = 1;
    // A point count outside 0 to kMaxTracePoints, or a failed write, returns no trace and clears
    // m_queryValid.
    if (m_sweepPoints < 0 || m_sweepPoints > kMaxTracePoints || WriteCommand(":Trace? trace1;\n") < 0) {
        TellFailure("QueryScan():: failed --- 1");
        m_queryValid = 0;
        return nullptr;
    }
    // Four bytes per point, matching the 32-bit real trace format.
    const auto bytes = static_cast<size_t>(m_sweepPoints) * 4;
    std::vector<unsigned char>& block = RawBlock();
    // Room past the trace: an instrument that sends more points than were set still gives the
    // trace's points first.
    block.assign(bytes + 1000, 0);
    size_t received = 0;
    // The block reader waits in slices, so a scan's stop ends the wait for a long trace.
    const bool read = ReadRawBlock(block.data(), block.size(), received);
    // The read status is saved around FlushBuffers, so the failure message and later callers see
    // the read's status, not the flush's.
    const Status status = m_lastStatus;
    FlushBuffers();
    m_lastStatus = status;
    if (!read || received < bytes) {
        // A block shorter than the trace would leave values unmeasured.
        TellFailure(FormatC("QueryScan():: failed --- %d", static_cast<int>(status)));
        return KeepPreviousTrace(m_sweepPoints);
    }
    if (!CheckStatus()) {
        TellFailure("QueryScan():: failed --- 3");
        return KeepPreviousTrace(m_sweepPoints);
    }
    if (m_errorFlag == 1) {
        TellFailure("QueryScan():: failed --- 4");
        return KeepPreviousTrace(m_sweepPoints);
    }
    // Only the first bytes, those of the set point count, are converted, whatever extra the block
    // held.
    return TakeReal32Trace(block.data(), bytes, m_sweepPoints);
}

} // namespace orv
