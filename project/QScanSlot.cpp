#include "project/QScanSlot.h"

#include "scandata/CScanData.h"

namespace orv {

QScanSlot::QScanSlot(std::unique_ptr<CScanData> scan) : m_scan(std::move(scan)) {}

QScanSlot::~QScanSlot() = default;

int32_t QScanSlot::GetID() const {
    return m_scan != nullptr ? static_cast<int32_t>(m_scan->m_ScanId) : m_id;
}

uint32_t QScanSlot::GetOverlayID() const {
    return m_scan != nullptr ? m_scan->GetScanArea().m_OverlayId : m_overlayId;
}

} // namespace orv
