/*
 * Answers a slot's ID from its scan while it holds one, and otherwise from the slot's own stored
 * ID.
 */
#include "project/QScanSlot.h"

#include "scandata/CScanData.h"

namespace orv {

QScanSlot::QScanSlot(std::unique_ptr<CScanData> scan) : m_scan(std::move(scan)) {}

QScanSlot::~QScanSlot() = default;

static_assert(sizeof(QScanSlot) <= 24, "a moved-out scan's entry fits the heap's 32-byte block");

// When m_scan is null, the stored m_id is returned.
int32_t QScanSlot::GetID() const {
    return m_scan != nullptr ? static_cast<int32_t>(m_scan->m_ScanId) : m_id;
}

} // namespace orv
