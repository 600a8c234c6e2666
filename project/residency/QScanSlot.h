#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace orv {

class CScanData;

// One scan a node lists. While the scan is in memory the entry holds it; once QScanResidency moved
// it out to the node's scan file, only its ID and where its dump lies in the file stay (the list
// texts and the overlay are read from there), so that a moved-out scan costs a few dozen bytes
// instead of its whole object. The entry is made again whole through
// QScanResidency::Use, as a new object: a pointer to a scan is good only while the scan is whole.
//
// The entry lives on the heap under its owner's list, so the residency can refer to it while the list
// grows, shrinks or is reordered. User-interface thread only, like the lists.
class QScanSlot {
public:
    explicit QScanSlot(std::unique_ptr<CScanData> scan);
    ~QScanSlot();
    QScanSlot(const QScanSlot&) = delete;
    QScanSlot& operator=(const QScanSlot&) = delete;

    // From QSmallBlockPool: an entry outlives the scan objects made and dropped around it.
    static void* operator new(size_t bytes);
    static void operator delete(void* slot, size_t bytes) noexcept;

    // Null while moved out.
    CScanData* Get() const { return m_scan.get(); }
    int32_t GetID() const;

private:
    friend class QScanResidency;

    // Kept to 24 bytes.
    std::unique_ptr<CScanData> m_scan;
    uint64_t m_offset : 56 = 0; // of the last dump in the scan file
    uint64_t m_kind : 8 = 0;    // QScanResidency's kind of scan, to make it again
    uint32_t m_size = 0;        // of the last dump; 0 when none was written
    int32_t m_id = 0;           // while moved out
};

} // namespace orv
