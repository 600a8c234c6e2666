#include "scandata/scans/QTerminator.h"

#include "core/QDataReader.h"
#include "core/QDataWriter.h"

#include <algorithm>

namespace orv {

uint32_t QTerminator::GetBodySize() const {
    return m_Reason.empty() ? 4 : static_cast<uint32_t>(4 + 2 + std::min(m_Reason.size(), kMostReasonBytes));
}

void QTerminator::WriteBody(QDataWriter& writer) const {
    writer.WriteI32(m_EndValue);
    if (!m_Reason.empty()) {
        const size_t length = std::min(m_Reason.size(), kMostReasonBytes);
        writer.WriteU16(static_cast<uint16_t>(length));
        writer.Write(m_Reason.data(), static_cast<uint32_t>(length));
    }
}

void QTerminator::ReadBody(QDataReader& reader) {
    m_EndValue = reader.ReadI32();
    m_Reason.clear();
    // A terminator without a reason ends after its value: its header says how long its body is, and
    // a body read without its header is all the reader holds.
    const bool reasonFollows = IsHeaderRead() ? GetHeaderBodySize() >= 4 + 2 : reader.GetRemaining() >= 2;
    if (!reasonFollows) {
        return;
    }
    const uint16_t length = reader.ReadU16();
    reader.RequireRemaining(length);
    m_Reason.resize(length);
    if (length > 0) {
        reader.Read(m_Reason.data(), length);
    }
}

} // namespace orv
