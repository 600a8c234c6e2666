#include "overlay/import/ImportWork.h"

namespace orv {

uint64_t ImportWork::Limit() {
    const uint64_t read = m_source.BytesRead();
    // No file this side of the file system's limits reaches a product that wraps.
    m_limit = read * kStepsPerByte + kStepAllowance;
    return m_limit;
}

} // namespace orv
