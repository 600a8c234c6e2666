/*
 * Implements the list entry of one scan: building it around a whole scan, taking its memory from
 * QSmallBlockPool, and reporting its ID.
 */
#include "project/residency/QScanSlot.h"

#include "core/QSmallBlockPool.h"
#include "scandata/display/CScanData.h"

namespace orv {

QScanSlot::QScanSlot(std::unique_ptr<CScanData> scan) : m_scan(std::move(scan)) {}

QScanSlot::~QScanSlot() = default;

static_assert(sizeof(QScanSlot) <= 24, "a moved-out scan's entry stays within a few dozen bytes");

void* QScanSlot::operator new(size_t bytes) {
    return QSmallBlockPool::Allocate(bytes);
}

void QScanSlot::operator delete(void* slot, size_t bytes) noexcept {
    QSmallBlockPool::Free(slot, bytes);
}

int32_t QScanSlot::GetID() const {
    // A whole scan's own ID wins; m_id is read only while m_scan is null.
    return m_scan != nullptr ? static_cast<int32_t>(m_scan->m_ScanId) : m_id;
}

} // namespace orv
