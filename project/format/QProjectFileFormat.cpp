/*
 * Reads and writes the binary records of a project file: texts, scan headers and tails, and
 * spectral, spatial and spectral/spatial scan records, as well as script points and report
 * sections. Each reader checks that enough bytes remain before it reads, and throws QIOException
 * through ThrowCorruptProject if they do not. Readers fill a local record and move it into the
 * output only at the end, so a failed read leaves the output unchanged. Writers check that every
 * block's size agrees with its count before they write a byte, and throw QStorageLayerException
 * otherwise. Each reader takes the fields in the same order as its writer.
 */
#include "project/format/QProjectFileFormat.h"

#include "core/QException.h"
#include "orv/Version.h"
#include "platform/CLocale.h"

#include <algorithm>

namespace orv {
namespace {

// 1 GiB per call keeps every step within the uint32 length that Read and Write take.
constexpr uint64_t kMaxBlockStep = 1U << 30;

// The arrays may exceed what one stream call takes; they go in steps.
template <class Block> void ReadBlock(QDataReader& reader, Block& block, uint64_t bytes) {
    // The whole length is checked before resize, so a count from a damaged file cannot allocate
    // more than the file holds. For example, 3 GiB is read in three steps of 1 GiB.
    RequireProjectBytes(reader, bytes);
    block.resize(static_cast<size_t>(bytes));
    uint64_t done = 0;
    while (done < bytes) {
        const uint64_t step = std::min(bytes - done, kMaxBlockStep);
        reader.Read(block.data() + done, static_cast<uint32_t>(step));
        done += step;
    }
}

// A size of 0 writes nothing.
void WriteBytes(QDataWriter& writer, const void* data, uint64_t size) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    uint64_t done = 0;
    while (done < size) {
        const uint64_t step = std::min(size - done, kMaxBlockStep);
        writer.Write(bytes + done, static_cast<uint32_t>(step));
        done += step;
    }
}

template <class Block> void WriteBlock(QDataWriter& writer, const Block& block) {
    WriteBytes(writer, block.data(), block.size());
}

// Both sizes are put in the message. The write stops before the record's first byte.
void RequireStoredSize(uint64_t size, uint64_t expected, const char* what) {
    if (size != expected) {
        throw QStorageLayerException(FormatC("The %s of a scan holds %llu bytes where its count calls for "
                                             "%llu; the project cannot be saved.",
                                             what, static_cast<unsigned long long>(size),
                                             static_cast<unsigned long long>(expected)));
    }
}

void RequireBlockSize(const std::vector<uint8_t>& block, uint64_t expected, const char* what) {
    RequireStoredSize(block.size(), expected, what);
}

// A cell's spectrum, from the scan's own values when it names them (the file's layout is their
// little-endian layout in memory), else from its bytes.
void WriteCellValues(QDataWriter& writer, const QProjectCellEntry& cell) {
    // The order of preference is the multi-level words followed by the multi-level amplitudes,
    // then the amplitudes, then the raw value bytes. Only the first non-empty source is written.
    if (!cell.m_zeltWords.empty()) {
        WriteBytes(writer, cell.m_zeltWords.data(), cell.m_zeltWords.size_bytes());
        WriteBytes(writer, cell.m_zeltAmplitudes.data(), cell.m_zeltAmplitudes.size_bytes());
    } else if (!cell.m_amplitudes.empty()) {
        WriteBytes(writer, cell.m_amplitudes.data(), cell.m_amplitudes.size_bytes());
    } else {
        WriteBlock(writer, cell.m_values);
    }
}

// Each scalar reader checks its own width first, so a truncated file throws instead of reading
// past the end.
uint8_t U8(QDataReader& reader) {
    RequireProjectBytes(reader, 1);
    return reader.ReadU8();
}
uint16_t U16(QDataReader& reader) {
    RequireProjectBytes(reader, 2);
    return reader.ReadU16();
}
uint32_t U32(QDataReader& reader) {
    RequireProjectBytes(reader, 4);
    return reader.ReadU32();
}
float F32(QDataReader& reader) {
    RequireProjectBytes(reader, 4);
    return reader.ReadF32();
}

void WriteExtra(QDataWriter& writer, int32_t count, const std::vector<uint8_t>& extra) {
    // The list takes 8 bytes for each entry that PositiveCount yields from the count. Its size is
    // checked before the count is written.
    RequireBlockSize(extra, static_cast<uint64_t>(PositiveCount(static_cast<uint32_t>(count))) * 8U,
                     "measured-frequency list");
    writer.WriteI32(count);
    WriteBlock(writer, extra);
}

void ReadExtra(QDataReader& reader, int32_t& count, std::vector<uint8_t>& extra) {
    // The count is stored as its raw 32 bits. The list length follows the same rule the writer
    // checks.
    count = static_cast<int32_t>(U32(reader));
    ReadBlock(reader, extra, static_cast<uint64_t>(PositiveCount(static_cast<uint32_t>(count))) * 8U);
}

} // namespace

void ThrowCorruptProject() {
    throw QIOException(kCorruptProjectMessage);
}

void RequireProjectBytes(QDataReader& reader, uint64_t bytes) {
    // Reading exactly the bytes that remain is allowed; only more than that fails.
    if (bytes > reader.GetRemaining()) {
        ThrowCorruptProject();
    }
}

int64_t ComputeVersionValue(const std::array<int16_t, 4>& parts) {
    // Each part takes two decimal digits: {2, 5, 3, 14} gives ((2·100+5)·100+3)·100+14 = 2050314.
    return ((static_cast<int64_t>(parts[0]) * 100 + parts[1]) * 100 + parts[2]) * 100 + parts[3];
}

std::array<int16_t, 4> GetProgramVersionParts() {
    return {static_cast<int16_t>(version::kMajor), static_cast<int16_t>(version::kMinor),
            static_cast<int16_t>(version::kPatch), static_cast<int16_t>(version::kBuild)};
}

void WriteProjectText(QDataWriter& writer, const std::string& text) {
    // The length prefix is a uint16, so a longer text is refused before anything is written. An
    // empty text writes only its zero length.
    if (text.size() > 0xFFFFU) {
        throw QStorageLayerException(FormatC("A text of %llu bytes is longer than the 65535 bytes a project "
                                             "file can hold; the project cannot be saved.",
                                             static_cast<unsigned long long>(text.size())));
    }
    writer.WriteU16(static_cast<uint16_t>(text.size()));
    writer.Write(text.data(), static_cast<uint32_t>(text.size()));
}

void ReadProjectText(QDataReader& reader, std::string& text) {
    const uint16_t length = U16(reader);
    RequireProjectBytes(reader, length);
    // The text is read into a local string and swapped in, so text stays unchanged when the length
    // check throws.
    std::string value(length, '\0');
    reader.Read(value.data(), length);
    text.swap(value);
}

bool QProjectCellEntry::operator==(const QProjectCellEntry& other) const {
    // Compares element by element with both lengths, so entries whose views point at different
    // storage still compare equal when their contents match.
    const auto same = [](auto a, auto b) { return std::equal(a.begin(), a.end(), b.begin(), b.end()); };
    return m_words == other.m_words && m_value == other.m_value && m_valueCount == other.m_valueCount &&
           m_values == other.m_values && same(m_amplitudes, other.m_amplitudes) &&
           same(m_zeltWords, other.m_zeltWords) && same(m_zeltAmplitudes, other.m_zeltAmplitudes);
}

void WriteScanHeader(QDataWriter& writer, const QProjectScanHeader& header, bool spatial) {
    for (const std::string& text : header.m_texts) {
        if (text.size() > 0xFFFFU) {
            WriteProjectText(writer, text); // refuses it before the record is begun
        }
    }
    writer.WriteU32(header.m_scanId);
    for (const std::string& text : header.m_texts) {
        WriteProjectText(writer, text);
    }
    // A spatial header skips the first two frequencies and writes only indices 2 and 3. The reader
    // uses the same flag, and a mismatch shifts every later field.
    for (size_t i = spatial ? 2 : 0; i < 4; ++i) {
        writer.WriteF32(header.m_frequencies[i]);
    }
    writer.WriteF32(header.m_referenceLevel);
    writer.WriteU32(header.m_valuesPerPoint);
    writer.WriteU8(header.m_peakHold);
    writer.WriteF32(header.m_levelOffset);
    writer.WriteU8(header.m_settingsBytes[0]);
    writer.WriteU8(header.m_settingsBytes[1]);
    const QProjectScanArea& area = header.m_area;
    writer.WriteU8(area.m_variant);
    writer.WriteU32(area.m_word0);
    // Variant 0 has one layout; every other variant value has the second one. The reader branches
    // on the same test.
    if (area.m_variant == 0) {
        writer.WriteU8(area.m_byte1);
        for (float value : area.m_values1to2) {
            writer.WriteF32(value);
        }
        for (uint32_t word : area.m_words1to4) {
            writer.WriteU32(word);
        }
    } else {
        for (float value : area.m_values3to6) {
            writer.WriteF32(value);
        }
        writer.WriteU32(area.m_word5);
        for (uint8_t byte : area.m_bytes2to4) {
            writer.WriteU8(byte);
        }
    }
}

void ReadScanHeader(QDataReader& reader, QProjectScanHeader& header, bool spatial) {
    // The header is built locally and moved out at the end, so header keeps its old value if any
    // field is missing.
    QProjectScanHeader read;
    read.m_scanId = U32(reader);
    for (std::string& text : read.m_texts) {
        ReadProjectText(reader, text);
    }
    for (size_t i = spatial ? 2 : 0; i < 4; ++i) {
        read.m_frequencies[i] = F32(reader);
    }
    read.m_referenceLevel = F32(reader);
    read.m_valuesPerPoint = U32(reader);
    read.m_peakHold = U8(reader);
    read.m_levelOffset = F32(reader);
    read.m_settingsBytes[0] = U8(reader);
    read.m_settingsBytes[1] = U8(reader);
    QProjectScanArea& area = read.m_area;
    area.m_variant = U8(reader);
    area.m_word0 = U32(reader);
    if (area.m_variant == 0) {
        area.m_byte1 = U8(reader);
        for (float& value : area.m_values1to2) {
            value = F32(reader);
        }
        for (uint32_t& word : area.m_words1to4) {
            word = U32(reader);
        }
    } else {
        for (float& value : area.m_values3to6) {
            value = F32(reader);
        }
        area.m_word5 = U32(reader);
        for (uint8_t& byte : area.m_bytes2to4) {
            byte = U8(reader);
        }
    }
    header = std::move(read);
}

void WriteScanTail(QDataWriter& writer, const QProjectScanHeader& header) {
    for (uint8_t byte : header.m_tailBytes) {
        writer.WriteU8(byte);
    }
    writer.WriteU16(header.m_tailWord);
    writer.WriteF32(header.m_tailValue);
    // The reserved bytes are always written as zeros.
    static constexpr std::array<uint8_t, kScanTailReservedBytes> kZeros{};
    writer.Write(kZeros.data(), kScanTailReservedBytes);
}

void ReadScanTail(QDataReader& reader, QProjectScanHeader& header) {
    // One check covers the whole tail, which is why the reads below skip their own checks. The
    // reserved bytes are read and then discarded.
    RequireProjectBytes(reader, 6 + 2 + 4 + kScanTailReservedBytes);
    for (uint8_t& byte : header.m_tailBytes) {
        byte = reader.ReadU8();
    }
    header.m_tailWord = reader.ReadU16();
    header.m_tailValue = reader.ReadF32();
    std::array<uint8_t, kScanTailReservedBytes> reserved{};
    reader.Read(reserved.data(), kScanTailReservedBytes);
}

void WriteSpectralScanRecord(QDataWriter& writer, const QProjectSpectralScanRecord& record) {
    // All three blocks are checked before the header is written, so a refused record writes none
    // of its bytes. Each marker takes 4 bytes; the point bytes depend on the multi-level flag.
    RequireBlockSize(record.m_markers, static_cast<uint64_t>(record.m_markerCount) * 4U, "marker list");
    RequireBlockSize(record.m_points,
                     QProjectSpectralScanRecord::PointBytes(record.m_pointCount, record.m_zeltFlag),
                     "point list");
    RequireBlockSize(record.m_extra,
                     static_cast<uint64_t>(PositiveCount(static_cast<uint32_t>(record.m_extraCount))) * 8U,
                     "measured-frequency list");
    WriteScanHeader(writer, record.m_header, false);
    writer.WriteU16(record.m_rows);
    writer.WriteU16(record.m_columns);
    writer.WriteU8(record.m_zeltFlag);
    writer.WriteU8(record.m_zeltLevel);
    writer.WriteU32(record.m_markerCount);
    WriteBlock(writer, record.m_markers);
    writer.WriteU32(record.m_pointCount);
    WriteBlock(writer, record.m_points);
    WriteExtra(writer, record.m_extraCount, record.m_extra);
    WriteScanTail(writer, record.m_header);
}

void ReadSpectralScanRecord(QDataReader& reader, QProjectSpectralScanRecord& record) {
    QProjectSpectralScanRecord read;
    ReadScanHeader(reader, read.m_header, false);
    read.m_rows = U16(reader);
    read.m_columns = U16(reader);
    read.m_zeltFlag = U8(reader);
    read.m_zeltLevel = U8(reader);
    read.m_markerCount = U32(reader);
    ReadBlock(reader, read.m_markers, static_cast<uint64_t>(read.m_markerCount) * 4U);
    read.m_pointCount = U32(reader);
    // The point block's length comes from the same PointBytes rule the writer checks, so the flag
    // must be read first.
    ReadBlock(reader, read.m_points,
              QProjectSpectralScanRecord::PointBytes(read.m_pointCount, read.m_zeltFlag));
    ReadExtra(reader, read.m_extraCount, read.m_extra);
    ReadScanTail(reader, read.m_header);
    record = std::move(read);
}

void WriteSpatialScanRecord(QDataWriter& writer, const QProjectSpatialScanRecord& record) {
    // A multi-level scan stores 12-byte records behind a byte count, and its value grid must be
    // empty. Otherwise the grid takes rows·columns·2 bytes with no count, so 10 rows by 20 columns
    // give 400 bytes, and the record list must be empty.
    const bool zelt = IsZeltFlag(record.m_zeltFlag);
    if (zelt) {
        // The byte count is stored as a uint32, so a larger list is refused as well.
        if (record.m_zeltRecords.size() % 12 != 0 || record.m_zeltRecords.size() > 0xFFFFFFFFU) {
            throw QStorageLayerException("The multi-level records of a spatial scan are not whole 12-byte "
                                         "records; the project cannot be saved.");
        }
        RequireBlockSize(record.m_values, 0, "value grid");
    } else {
        RequireBlockSize(record.m_values, static_cast<uint64_t>(record.m_rows) * record.m_columns * 2U,
                         "value grid");
        RequireBlockSize(record.m_zeltRecords, 0, "multi-level record list");
    }
    WriteScanHeader(writer, record.m_header, true);
    writer.WriteU16(record.m_rows);
    writer.WriteU16(record.m_columns);
    writer.WriteU8(record.m_spatialByte1);
    writer.WriteU8(record.m_zeltFlag);
    writer.WriteU8(record.m_zeltLevel);
    writer.WriteU8(record.m_spatialByte2);
    if (zelt) {
        writer.WriteU32(static_cast<uint32_t>(record.m_zeltRecords.size()));
        WriteBlock(writer, record.m_zeltRecords);
    } else {
        WriteBlock(writer, record.m_values);
    }
    WriteScanTail(writer, record.m_header);
}

void ReadSpatialScanRecord(QDataReader& reader, QProjectSpatialScanRecord& record) {
    QProjectSpatialScanRecord read;
    ReadScanHeader(reader, read.m_header, true);
    read.m_rows = U16(reader);
    read.m_columns = U16(reader);
    read.m_spatialByte1 = U8(reader);
    read.m_zeltFlag = U8(reader);
    read.m_zeltLevel = U8(reader);
    read.m_spatialByte2 = U8(reader);
    if (IsZeltFlag(read.m_zeltFlag)) {
        const uint32_t bytes = U32(reader);
        // A byte count that is not a multiple of 12 cannot hold whole records, so it marks the
        // file as corrupt.
        if (bytes % 12 != 0) {
            ThrowCorruptProject();
        }
        ReadBlock(reader, read.m_zeltRecords, bytes);
    } else {
        ReadBlock(reader, read.m_values, static_cast<uint64_t>(read.m_rows) * read.m_columns * 2U);
    }
    ReadScanTail(reader, read.m_header);
    record = std::move(read);
}

void WriteSpectralSpatialScanRecord(QDataWriter& writer, const QProjectSpectralSpatialScanRecord& record,
                                    bool handHeld) {
    // The cell count is refused above 0x7FFFFFFF, and each cell's stored bytes must match the
    // ValueBytes its count and the multi-level flag call for.
    if (record.m_cells.size() > 0x7FFFFFFFU) {
        throw QStorageLayerException("A scan holds more cells than a project file can count; the project "
                                     "cannot be saved.");
    }
    for (const QProjectCellEntry& cell : record.m_cells) {
        RequireStoredSize(cell.GetStoredBytes(),
                          QProjectCellEntry::ValueBytes(cell.m_valueCount, record.m_zeltFlag),
                          "cell spectrum");
    }
    if (!handHeld) {
        RequireBlockSize(record.m_extra,
                         static_cast<uint64_t>(PositiveCount(static_cast<uint32_t>(record.m_extraCount))) *
                             8U,
                         "measured-frequency list");
    }
    WriteScanHeader(writer, record.m_header, false);
    writer.WriteU16(record.m_rows);
    writer.WriteU16(record.m_columns);
    writer.WriteU8(record.m_zeltFlag);
    writer.WriteU8(record.m_zeltLevel);
    // Hand-held records leave out the third flag and the measured-frequency list. The reader must
    // be given the same handHeld value.
    if (!handHeld) {
        writer.WriteU8(record.m_thirdFlag);
        WriteExtra(writer, record.m_extraCount, record.m_extra);
    }
    WriteScanTail(writer, record.m_header);
    // The cells follow the tail: three words, a value, a value count and the value bytes for each
    // one.
    writer.WriteU32(static_cast<uint32_t>(record.m_cells.size()));
    for (const QProjectCellEntry& cell : record.m_cells) {
        writer.WriteU16(cell.m_words[0]);
        writer.WriteU16(cell.m_words[1]);
        writer.WriteU16(cell.m_words[2]);
        writer.WriteF32(cell.m_value);
        writer.WriteU32(cell.m_valueCount);
        WriteCellValues(writer, cell);
    }
}

void ReadSpectralSpatialScanRecord(QDataReader& reader, QProjectSpectralSpatialScanRecord& record,
                                   bool handHeld) {
    // 14 bytes per cell, so 1000 cells need at least 14000 bytes. The constant is 64-bit, so the
    // product cannot wrap.
    static constexpr uint64_t kCellFixedBytes = 2 + 2 + 2 + 4 + 4;
    QProjectSpectralSpatialScanRecord read;
    ReadScanHeader(reader, read.m_header, false);
    read.m_rows = U16(reader);
    read.m_columns = U16(reader);
    read.m_zeltFlag = U8(reader);
    read.m_zeltLevel = U8(reader);
    if (!handHeld) {
        read.m_thirdFlag = U8(reader);
        ReadExtra(reader, read.m_extraCount, read.m_extra);
    }
    ReadScanTail(reader, read.m_header);
    const uint32_t cellCount = PositiveCount(U32(reader));
    // Every cell takes at least its fixed fields: a count beyond that cannot be in the file.
    RequireProjectBytes(reader, cellCount * kCellFixedBytes);
    // An entry in memory is larger than its fixed fields in the file: no more entries are reserved
    // than the bytes that remain would fill, so a load never holds much more than the file.
    read.m_cells.reserve(std::min<uint64_t>(cellCount, reader.GetRemaining() / sizeof(QProjectCellEntry)));
    for (uint32_t i = 0; i < cellCount; ++i) {
        QProjectCellEntry& cell = read.m_cells.emplace_back();
        cell.m_words[0] = U16(reader);
        cell.m_words[1] = U16(reader);
        cell.m_words[2] = U16(reader);
        cell.m_value = F32(reader);
        cell.m_valueCount = U32(reader);
        // Values are read as raw bytes into m_values, so a loaded cell leaves the other value
        // views empty. When it is written back, WriteCellValues takes its bytes path.
        ReadBlock(reader, cell.m_values, QProjectCellEntry::ValueBytes(cell.m_valueCount, read.m_zeltFlag));
    }
    record = std::move(read);
}

void WriteScriptPoints(QDataWriter& writer, const std::vector<QProjectScriptPoint>& points) {
    // Each point is written as its floats in order; the reader expects 12 bytes per point.
    writer.WriteU32(static_cast<uint32_t>(points.size()));
    for (const QProjectScriptPoint& point : points) {
        for (float value : point) {
            writer.WriteF32(value);
        }
    }
}

void ReadScriptPoints(QDataReader& reader, std::vector<QProjectScriptPoint>& points) {
    const uint32_t count = PositiveCount(U32(reader));
    // The whole list is checked at once, so the unchecked reads below cannot pass the end.
    RequireProjectBytes(reader, static_cast<uint64_t>(count) * 12U);
    std::vector<QProjectScriptPoint> read(count);
    for (QProjectScriptPoint& point : read) {
        for (float& value : point) {
            value = reader.ReadF32();
        }
    }
    points.swap(read);
}

void WriteReportSection(QDataWriter& writer, const QProjectReportSection& section) {
    // The text length is refused above 0x7FFFFFFF before the group list is written. The text
    // follows the groups behind its uint32 length.
    if (section.m_text.size() > 0x7FFFFFFFU) {
        throw QStorageLayerException("The report text is too long for a project file; the project cannot be "
                                     "saved.");
    }
    writer.WriteU32(static_cast<uint32_t>(section.m_groups.size()));
    for (const QProjectReportGroup& group : section.m_groups) {
        writer.WriteU32(group.m_key);
        writer.WriteU32(static_cast<uint32_t>(group.m_members.size()));
        for (uint32_t member : group.m_members) {
            writer.WriteU32(member);
        }
    }
    writer.WriteU32(static_cast<uint32_t>(section.m_text.size()));
    writer.Write(section.m_text.data(), static_cast<uint32_t>(section.m_text.size()));
}

void ReadReportSection(QDataReader& reader, QProjectReportSection& section) {
    QProjectReportSection read;
    const uint32_t groupCount = PositiveCount(U32(reader));
    // A group takes at least its key and its member count.
    RequireProjectBytes(reader, static_cast<uint64_t>(groupCount) * 8U);
    read.m_groups.resize(groupCount);
    for (QProjectReportGroup& group : read.m_groups) {
        group.m_key = U32(reader);
        const uint32_t memberCount = PositiveCount(U32(reader));
        RequireProjectBytes(reader, static_cast<uint64_t>(memberCount) * 4U);
        group.m_members.resize(memberCount);
        for (uint32_t& member : group.m_members) {
            member = reader.ReadU32();
        }
    }
    const uint32_t length = PositiveCount(U32(reader));
    // The text length is checked before the resize, so a damaged length cannot allocate past the
    // file's end.
    RequireProjectBytes(reader, length);
    read.m_text.resize(length);
    reader.Read(read.m_text.data(), length);
    section = std::move(read);
}

} // namespace orv
