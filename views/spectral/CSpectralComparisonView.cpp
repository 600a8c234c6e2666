/*
 * Builds the three header lines of the comparison tab and opens the pair menu for the comparison
 * node. Any tab other than 2 falls back to the base spectral view's header. The lines come from
 * the mediator's compared test, reference and result scans. All three must exist, and the view
 * must be ready in comparison mode, or the header stays empty.
 */
#include "views/spectral/CSpectralComparisonView.h"

#include "core/TypeIds.h"
#include "platform/CLocale.h"
#include "project/nodes/QNodeMediator.h"

namespace orv {

std::vector<std::string> CSpectralComparisonView::BuildHeaderLines() {
    // Only tab 2 gets this header.
    if (m_nComparisonTab != 2) {
        return CSpectralView::BuildHeaderLines();
    }
    std::vector<std::string> lines;
    if (m_bReady == 0 || m_pMediator == nullptr || m_nDisplayMode != kModeComparison) {
        return lines;
    }
    const CScanData* test = m_pMediator->GetComparedScan(false);
    const CScanData* reference = m_pMediator->GetComparedScan(true);
    const CScanData* result = m_pMediator->GetComparedResult();
    if (test == nullptr || reference == nullptr || result == nullptr) {
        return lines;
    }
    // Whether the difference drawn was taken between corrected levels, as the view stored it when it
    // made the comparison.
    const bool compensated = IsCorrectionApplied();
    lines.emplace_back(compensated ? " Spectral Comparison(Compensated) "
                                   : "             Spectral Comparison            ");
    // The amplitude range is the view's current minimum and maximum, in the unit of the shown
    // levels. The frequency span below is read from the result scan, not from the test or the
    // reference.
    lines.push_back(FormatC("      Comparison Amplitude[%-6.2f  to  %-6.2f %s]      ",
                            static_cast<double>(m_fAmpMin), static_cast<double>(m_fAmpMax),
                            ShownLevelUnit()));
    lines.push_back(FormatC("     Comparison Frequency[%-8.3f to %-8.3f MHz]      ",
                            static_cast<double>(result->m_StartFrequency),
                            static_cast<double>(result->m_StopFrequency)));
    return lines;
}

void CSpectralComparisonView::ShowContextMenu(uint32_t /*flags*/, int32_t x, int32_t y) {
    if (m_nNodeKind != kTypeSpectralComparisonNode || m_pMediator == nullptr) {
        return;
    }
    // Only the comparison node kind gets a menu. The second argument tells it whether a compared
    // result exists.
    ShowPairContextMenu(m_nComparisonTab, m_pMediator->GetComparedResult() != nullptr, x, y);
}

} // namespace orv
