/*
 * Supplies the default fixed-row behaviour, where a source row becomes a plain row showing the
 * scan's date and description.
 */
#include "project/windowinterfaces/QScanDataList.h"

#include "scandata/display/CScanData.h"

namespace orv {

QScanDataList::~QScanDataList() = default;

// This default ignores which source the row is for, so both fixed rows look alike.
void QScanDataList::AddSourceRow(const std::string& text, int32_t /*source*/, const CScanData& scan) {
    AddRow(text, scan.m_DateText, scan.m_UserText);
}

} // namespace orv
