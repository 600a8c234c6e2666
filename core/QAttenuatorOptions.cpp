/*
 * Keeps an attenuator value twice, as a float and as a saturated int, together with a shared table
 * that travels with it. SetValue and SyncFromNode keep the int derived from the float.
 * SyncFromNode finds the parent's options through the parent mediator's node, then copies the
 * parent's value and switches. WriteBody writes a marker-led layout, and ReadBody reads it back
 * into a copy, committing the fields only after every read has succeeded.
 */
#include "core/QAttenuatorOptions.h"

#include "core/QOptionMediator.h"
#include "core/QOptionNode.h"
#include "platform/SaturatingCast.h"

#include <cmath>
#include <limits>

namespace orv {

QAttenuatorValueRecord QAttenuatorOptions::GetValueRecord() const {
    QAttenuatorValueRecord record;
    // The int is derived from the float again here, not taken from m_valueInt. The flag keeps its
    // default of 1.
    record.m_valueInt = SaturateInt(m_value);
    record.m_valueTable = m_valueTable;
    record.m_value = m_value;
    return record;
}

void QAttenuatorOptions::SetValue(float value, QAttenuatorValueTable table) {
    m_value = value;
    m_valueInt = SaturateInt(value);
    m_valueTable = std::move(table);
}

// The guard makes copying onto itself a no-op.
void QAttenuatorOptions::CopyFrom(const QAttenuatorOptions& other) {
    if (&other == this) {
        return;
    }
    m_valueInt = other.m_valueInt;
    m_ownValue = other.m_ownValue;
    m_valueTable = other.m_valueTable;
    m_value = other.m_value;
    m_byte1 = other.m_byte1;
    m_byte2 = other.m_byte2;
    m_byte3 = other.m_byte3;
    m_byte4 = other.m_byte4;
    m_byte5 = other.m_byte5;
    m_byte6 = other.m_byte6;
}

void QAttenuatorOptions::SyncFromNode() {
    // Cleared on every sync, even when there is no parent.
    m_ownValue = 0;
    const uint16_t ownerKind = GetOwnerKind();
    QOptionMediator* parentMediator = GetParentMediator();
    QOptionNode* parentNode = parentMediator == nullptr ? nullptr : parentMediator->GetNode();
    const QAttenuatorOptions* parent = parentNode == nullptr ? nullptr : parentNode->GetAttenuatorOptions();
    // When the parent chain leads back to this same object, it is treated as having no parent, so
    // it does not sync from itself.
    if (parent == this) {
        parent = nullptr;
    }
    // Preferences and Project nodes keep their own float and only refresh its int. Any other kind
    // with a parent takes the parent's record, whose int comes from the parent's float.
    if (ownerKind == kTypePreferencesNode || ownerKind == kTypeProjectNode) {
        m_valueInt = SaturateInt(m_value);
    } else if (parent != nullptr) {
        const QAttenuatorValueRecord inForce = parent->GetValueRecord();
        m_valueInt = inForce.m_valueInt;
        m_value = inForce.m_value;
        m_valueTable = inForce.m_valueTable;
    }
    // The switches follow the parent for every kind, Preferences and Project included.
    if (parent != nullptr) {
        m_byte1 = parent->m_byte1;
        m_byte2 = parent->m_byte2;
        m_byte3 = parent->m_byte3;
        m_byte4 = parent->m_byte4;
        m_byte5 = parent->m_byte5;
        m_byte6 = parent->m_byte6;
        m_byte7 = parent->m_byte7;
        m_word = parent->m_word;
        m_factor = parent->m_factor;
    }
    // Set last, so whatever the parent held is overwritten: 1 only on a hand-held probe node, 0
    // everywhere else.
    m_byte6 = ownerKind == kTypeHandHeldProbeScanNode ? 1 : 0;
}

// Layout: a 4-byte marker, own flag, float value, byte1, byte2, layout byte, byte3, byte5, byte6,
// byte7, word, factor, byte4, 120 zero bytes and a trailing zero, 144 bytes in all. byte4 comes
// after the factor, and ReadBody reads in the same order.
void QAttenuatorOptions::WriteBody(QDataWriter& writer) const {
    writer.WriteI32(kExtensionMarker);
    writer.WriteU8(m_ownValue);
    writer.WriteF32(m_value);
    writer.WriteU8(m_byte1);
    writer.WriteU8(m_byte2);
    writer.WriteU8(kFullLayout);
    writer.WriteU8(m_byte3);
    writer.WriteU8(m_byte5);
    writer.WriteU8(m_byte6);
    writer.WriteU8(m_byte7);
    writer.WriteU16(m_word);
    writer.WriteF32(m_factor);
    writer.WriteU8(m_byte4);
    const uint8_t reserved[kReservedBytes] = {};
    writer.Write(reserved, kReservedBytes);
    writer.WriteU8(0);
}

void QAttenuatorOptions::ReadBody(QDataReader& reader) {
    // Without the marker nothing is consumed and every field keeps its value.
    if (!reader.ConsumeMarker(kExtensionMarker)) {
        return;
    }
    // Own flag, value, two bytes and the layout byte; then either the full tail or the trailing byte.
    reader.RequireRemaining(8);
    // Fields are staged in a copy, so a short source that throws mid-way leaves this object
    // untouched. The table and the int copy are not read from the body.
    QAttenuatorOptions read(*this);
    read.m_ownValue = reader.ReadU8();
    read.m_value = reader.ReadF32();
    read.m_byte1 = reader.ReadU8();
    read.m_byte2 = reader.ReadU8();
    const uint8_t layout = reader.ReadU8();
    if (layout == kFullLayout) {
        // Here 11 covers byte3, byte5, byte6 and byte7 (4 bytes), the word (2), the factor (4) and
        // byte4 (1). Adding the 120 reserved bytes and the trailing byte makes 132 required.
        reader.RequireRemaining(11 + kReservedBytes + 1);
        read.m_byte3 = reader.ReadU8();
        read.m_byte5 = reader.ReadU8();
        read.m_byte6 = reader.ReadU8();
        read.m_byte7 = reader.ReadU8();
        read.m_word = reader.ReadU16();
        read.m_factor = reader.ReadF32();
        read.m_byte4 = reader.ReadU8();
        uint8_t reserved[kReservedBytes];
        reader.Read(reserved, kReservedBytes);
    } else {
        // Any other layout byte is followed only by the trailing byte, and the later fields keep
        // their current values through the copy.
        reader.RequireRemaining(1);
    }
    // The trailing byte is read and discarded.
    reader.ReadU8();
    m_ownValue = read.m_ownValue;
    m_value = read.m_value;
    m_byte1 = read.m_byte1;
    m_byte2 = read.m_byte2;
    m_byte3 = read.m_byte3;
    m_byte5 = read.m_byte5;
    m_byte6 = read.m_byte6;
    m_byte7 = read.m_byte7;
    m_word = read.m_word;
    m_factor = read.m_factor;
    m_byte4 = read.m_byte4;
}

} // namespace orv
