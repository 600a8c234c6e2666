/*
 * Gives the FSP model on the FSL base. Its row has 8001 points, no gate length until GetGateLength
 * stores one, a 300 ms settle and 50 ms after the triggered sweep. It supplies four RBW tables,
 * including a valueA table. It replaces the status check with an error-queue read, limits the RBW
 * of spatial scans, and picks sweep points from fixed steps by the active cell count.
 */
#include "analyzers/drivers/rs/CSpectrumAnalyzerFSP.h"

#include <algorithm>
#include <climits>
#include <iterator>

namespace orv {

namespace {

using namespace visa;
using R = RbwComparison;

const RbwRuleTable& TimingA() {
    static const RbwRuleTable table({{R::AtLeast, 0.1f, 2},
                                     {R::AtLeast, 0.03f, 3},
                                     {R::AtLeast, 0.01f, 16},
                                     {R::AtLeast, 0.001f, 120},
                                     {R::Equal, 0.0003f, 380},
                                     {R::Equal, 0.0001f, 1450},
                                     {R::Equal, 0.00003f, 3000}},
                                    1);
    return table;
}

const RbwRuleTable& TimingB() {
    static const RbwRuleTable table(
        {{R::Equal, 0.0003f, 2}, {R::Equal, 0.0001f, 150}, {R::Equal, 0.00003f, 250}}, 2);
    return table;
}

const RbwRuleTable& Gate() {
    static const RbwRuleTable table(
        {{R::Equal, 0.0003f, 200}, {R::Equal, 0.0001f, 2000}, {R::Equal, 0.00003f, 3000}}, 50);
    return table;
}

const RbwRuleTable& ValueA() {
    static const RbwRuleTable table({{R::Equal, 0.0001f, 20}}, 0);
    return table;
}

RsModelRow ModelRow() {
    RsModelRow row{"R&S-FSP", 8001, 8001, 125, -1, 0.000001, 1, "GatedSweep", -1.0, {}};
    row.openWithTimeout = true;
    row.externalTriggerSource = true;
    row.triggeredSweepPauseMs = 50;
    row.settleMs = 300;
    return row;
}

} // namespace

CSpectrumAnalyzerFSP::CSpectrumAnalyzerFSP() : CSpectrumAnalyzerFSL(ModelRow()) {}

RsRbwTables CSpectrumAnalyzerFSP::RbwTables() const {
    return {TimingA(), TimingB(), Gate(), &ValueA()};
}

bool CSpectrumAnalyzerFSP::CheckStatus() {
    m_errorFlag = 0;
    int32_t code = 0;
    // Any nonzero code sets the error flag; false comes only from a failed query.
    if (!QueryErrorCode(":SYST:ERR?;\n", code)) {
        return false;
    }
    // Standard errors are negative, device errors positive: either is one.
    if (code != 0) {
        m_errorFlag = 1;
    }
    return true;
}

bool CSpectrumAnalyzerFSP::SetResolution(float mhz) {
    // The gated spatial scan cannot run narrower than 100 Hz.
    const bool spatial = m_scanSetup != nullptr && m_scanSetup->GetScanType() == kSpatialScanType;
    // In a spatial scan, 0.00003 MHz is sent as 0.0001; other scan types pass unchanged.
    return CSpectrumAnalyzerFSL::SetResolution(spatial && mhz <= 0.0001f ? 0.0001f : mhz);
}

int32_t CSpectrumAnalyzerFSP::GetCellsPerSweep(float /*rbw*/) {
    return static_cast<int32_t>(std::min<int64_t>(GetActiveProbeCellCount(), INT32_MAX));
}

bool CSpectrumAnalyzerFSP::SetSpectralSweepPoints(int32_t /*count*/) {
    const int32_t cells = GetCellsPerSweep(0.0f);
    int32_t points = m_sweepPoints; // no cell is measured: the count stays
    // Above 8001 (or negative) gives 8001, and 1 to 125 gives 125. Above that, the first step not
    // below the cells is used, so 1500 gives 2001. The search always finds a step because the last
    // step, 8001, equals the row's maximum.
    if (cells > m_row.maxPoints || cells < 0) {
        points = m_row.maxPoints;
    } else if (cells >= 1 && cells <= m_row.minPoints) {
        points = m_row.minPoints;
    } else if (cells > m_row.minPoints) {
        const int32_t steps[] = {1001, 2001, 3001, 4001, 5001, 6001, 7001, 8001};
        points = *std::find_if(std::begin(steps), std::end(steps),
                               [cells](int32_t step) { return step >= cells; });
    }
    return SendSweepPoints(points);
}

} // namespace orv
