/*
 * Holds and serialises a table of (point index, frequency) breakpoints. The body is a 32-bit count
 * followed by that many 8-byte pairs, packed through one byte block with PutLE and GetLE. ReadBody
 * decodes into a fresh vector and swaps it in only after every byte has arrived. The getters bound
 * k by m_EntryCount, the setters by the allocated size.
 */
#include "scandata/scans/QMeasuredFrequencyData.h"

#include "core/ByteCodec.h"
#include "scandata/scans/RecordCodec.h"

#include <algorithm>

namespace orv {

void QMeasuredFrequencyData::WriteBody(QDataWriter& writer) const {
    writer.WriteU32(m_EntryCount);
    // size_t{8} widens the product before multiplying, so a large count cannot wrap 32 bits; 3
    // entries give a 24-byte block.
    std::vector<uint8_t> block(size_t{8} * m_EntryCount);
    uint8_t* cursor = block.data();
    for (uint32_t k = 0; k < m_EntryCount; ++k) {
        // The loop never moves cursor itself, so each PutLE call advances it: entry k lands at
        // offset 8k and its frequency at 8k + 4.
        PutLE(cursor, m_Entries[k].m_Index);
        PutLE(cursor, m_Entries[k].m_Frequency);
    }
    writer.Write(block.data(), static_cast<uint32_t>(block.size()));
}

void QMeasuredFrequencyData::ReadBody(QDataReader& reader) {
    const uint32_t count = reader.ReadU32();
    const uint32_t bytes = RequireArrayBytes(reader, count, 8);
    std::vector<uint8_t> block(bytes);
    reader.Read(block.data(), bytes);
    std::vector<Entry> entries(count);
    const uint8_t* cursor = block.data();
    for (Entry& entry : entries) {
        entry.m_Index = GetLE<uint32_t>(cursor);
        entry.m_Frequency = GetLE<float>(cursor);
    }
    m_Entries.swap(entries);
    m_EntryCount = count;
}

void QMeasuredFrequencyData::SetEntryCount(uint32_t n) {
    if (n == 0) {
        // Clear also releases the storage, so a zero count leaves no allocation behind.
        Clear();
        return;
    }
    m_Entries.assign(n, Entry{});
    m_EntryCount = n;
}

void QMeasuredFrequencyData::Clear() {
    m_Entries.clear();
    m_Entries.shrink_to_fit();
    m_EntryCount = 0;
}

float QMeasuredFrequencyData::GetEntryFrequency(uint32_t k) const {
    return k < m_EntryCount ? m_Entries[k].m_Frequency : 0.0f;
}

void QMeasuredFrequencyData::SetEntryFrequency(uint32_t k, float frequency) {
    // Bounded by the allocation, not by the in-use count, so entries can be filled before
    // SetEntryCountField brings them into use.
    if (k < m_Entries.size()) {
        m_Entries[k].m_Frequency = frequency;
    }
}

uint32_t QMeasuredFrequencyData::GetEntryIndex(uint32_t k) const {
    return k < m_EntryCount ? m_Entries[k].m_Index : 0;
}

void QMeasuredFrequencyData::SetEntryIndex(uint32_t k, uint32_t index) {
    if (k < m_Entries.size()) {
        m_Entries[k].m_Index = index;
    }
}

void QMeasuredFrequencyData::Reset(uint32_t n) {
    m_Flag = 0;
    SetEntryCount(n);
}

void QMeasuredFrequencyData::SetEntryCountField(uint32_t n) {
    // With 5 entries allocated, a request for 8 sets the count to 5.
    m_EntryCount = std::min<uint32_t>(n, static_cast<uint32_t>(m_Entries.size()));
}

} // namespace orv
