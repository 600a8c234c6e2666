#pragma once

#include "scandata/containers/QScanContainer.h"

namespace orv {

class QDataPacket;

// The containers that keep one current scan record, merged or replaced as records arrive.
class QSimpleScanContainer : public QScanContainer {
public:
    // The current record; never null.
    virtual QDataPacket* GetScanPacket() = 0;
    // Project storage has just read the stored scan file into GetScanPacket's record in place. Kinds
    // whose ranges or corrections are derived from the record redo what taking it live does, so that
    // a reopened node shows what it showed before it was saved.
    virtual void AfterStoredScanRead() {}
    // The stored level range (raw levels, as the body stores them); either output may be null.
    void GetStoredRange(float* low, float* high) const { HandOutRange(m_StoredLow, m_StoredHigh, low, high); }

protected:
    // The range as shown, and the stored one (0 and 0: computed again from the record on next use).
    float m_DisplayLow = 100.0F;
    float m_DisplayHigh = 1000.0F;
    float m_StoredLow = 100.0F;
    float m_StoredHigh = 1000.0F;
};

} // namespace orv
