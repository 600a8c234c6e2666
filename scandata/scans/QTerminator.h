#pragma once

#include "core/QPacket.h"
#include "core/TypeIds.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace orv {

// The record that ends a scan: its value tells how the scan ended, and a failed scan's reason may
// follow it (u16 length, then the text).
class QTerminator : public QDataPacket {
public:
    static constexpr std::size_t kMostReasonBytes = 1024;

    QTerminator() = default;
    explicit QTerminator(int32_t endValue, std::string reason = {})
        : m_EndValue(endValue), m_Reason(std::move(reason)) {}

    int32_t GetErrorCode() const { return m_EndValue; }
    void SetErrorCode(int32_t endValue) { m_EndValue = endValue; }
    const std::string& GetReason() const { return m_Reason; }

    void WriteBody(QDataWriter& writer) const override;
    void ReadBody(QDataReader& reader) override;
    uint16_t GetTypeID() const override { return kTypeTerminator; }
    uint32_t GetBodySize() const override;
    bool DeliverToHandler(QDataPacketHandler* /*target*/) override { return false; }

private:
    int32_t m_EndValue = 0;
    std::string m_Reason;
};

} // namespace orv
