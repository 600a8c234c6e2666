/*
 * Keeps a current clamp module's set-up and level data and serialises it as one body. WriteBody
 * writes the layout, GetBodySize must count exactly the same bytes field by field, and ReadBody
 * reads the layout back. The set-up names are passed through the compensation data store's aliases
 * on every write, size and read, so what is stored follows the store's current names. On read,
 * each rename is announced through deferred prompts, but only after the whole body has been taken.
 * GetLevelRange answers either a range over the range values or the stored bounds, raw or
 * compensated according to the application's spectral compensation switch.
 */
#include "scandata/containers/QCurrentClampModuleContainer.h"

#include "core/QCompensationDataStore.h"
#include "core/QCorrectionData.h"
#include "core/QDataReader.h"
#include "core/QDataWriter.h"
#include "core/QDeferredPrompts.h"
#include "scandata/scans/QMeasuredFrequencyData.h"

#include <algorithm>
#include <utility>

namespace orv {

namespace {

// This is the number of bytes a text takes as GetBodySize counts it: four for its length plus one
// per character, so "ab" counts 6. It must match what WriteString writes.
uint32_t TextSize(const std::string& text) {
    return 4 + static_cast<uint32_t>(text.size());
}

// Writes a count, then each key and text in ascending key order as std::map iterates; LabelsSize
// counts this same layout.
void WriteLabels(QDataWriter& writer, const std::map<uint32_t, std::string>& labels) {
    writer.WriteU32(static_cast<uint32_t>(labels.size()));
    for (const auto& [key, text] : labels) {
        writer.WriteU32(key);
        WriteString(writer, text);
    }
}

std::map<uint32_t, std::string> ReadLabels(QDataReader& reader) {
    const uint32_t count = reader.ReadU32();
    // Each entry holds at least its key and its text length.
    reader.RequireRemaining(static_cast<uint64_t>(count) * 8);
    std::map<uint32_t, std::string> labels;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t key = reader.ReadU32();
        std::string text;
        ReadString(reader, text);
        // A key repeated in the data keeps the last text read for it, so the map can end up
        // smaller than count.
        labels[key] = std::move(text);
    }
    return labels;
}

// Four for the count, then four for each key plus the size of its text; one label "x" gives 4 + 4
// + 5 = 13.
uint32_t LabelsSize(const std::map<uint32_t, std::string>& labels) {
    uint32_t size = 4;
    for (const auto& entry : labels) {
        size += 4 + TextSize(entry.second);
    }
    return size;
}

// Only table kinds 1 and 2 carry the fourth name in the body. WriteBody, GetBodySize and ReadBody
// all test the kind through this, which keeps their layouts in step.
bool StoresName4(int32_t kind) {
    return kind == 1 || kind == 2;
}

} // namespace

QCurrentClampModuleContainer::QCurrentClampModuleContainer()
    : m_CableScan(std::make_unique<QCableScan>()), m_SecondCableScan(std::make_unique<QCableScan>()) {}

QCurrentClampModuleContainer::~QCurrentClampModuleContainer() = default;

// Returns a copy in which each name is replaced by the store's name for its alias. A replacement
// happens only when a set is found (index above zero) and the found name is non-empty and
// different. When renamed is given, it receives how many names changed.
QCurrentClampModuleContainer::Names QCurrentClampModuleContainer::Normalised(const Names& names, int32_t kind,
                                                                             uint32_t* renamed) const {
    const QCompensationDataStore& store = QCompensationDataStore::GetInstance();
    Names result = names;
    uint32_t changes = 0;
    const auto take = [&changes](std::string& name, std::string found) {
        if (!found.empty() && found != name) {
            name = std::move(found);
            ++changes;
        }
    };
    if (const int32_t index = store.FindSetByAlias1(result.m_Name1); index > 0) {
        take(result.m_Name1, store.GetSetName1(index));
    }
    // The second name is looked up within the group of the first, as the first now stands.
    if (const int32_t index = store.FindGroupSetByAlias(result.m_Name1, result.m_Name2); index > 0) {
        take(result.m_Name2, store.GetGroupSetName(index, result.m_Name1));
    }
    if (const int32_t index = store.FindSetByAlias3(result.m_Name3); index > 0) {
        take(result.m_Name3, store.GetSetName3(index));
    }
    // The fourth name is looked up in a different alias table for each kind, and not at all for
    // other kinds, matching StoresName4.
    if (kind == 1) {
        if (const int32_t index = store.FindSetByAlias4(result.m_Name4); index > 0) {
            take(result.m_Name4, store.GetSetName4(index));
        }
    } else if (kind == 2) {
        if (const int32_t index = store.FindSetByAlias5(result.m_Name4); index > 0) {
            take(result.m_Name4, store.GetSetName5(index));
        }
    }
    if (renamed != nullptr) {
        *renamed = changes;
    }
    return result;
}

// The names are normalised for writing only; m_Names itself is left as it is, since the method is
// const.
void QCurrentClampModuleContainer::WriteBody(QDataWriter& writer) const {
    const Names names = Normalised(m_Names, m_TableKind, nullptr);
    writer.WriteI16(m_RawLow);
    writer.WriteI16(m_RawHigh);
    writer.WriteI16(m_CompensatedLow);
    writer.WriteI16(m_CompensatedHigh);
    writer.WriteU32(m_PointCount);
    writer.WriteU32(m_RecordSize);
    writer.WriteU16(m_Reserved16);
    WriteLabels(writer, m_Labels1);
    WriteLabels(writer, m_Labels2);
    writer.WriteU32(static_cast<uint32_t>(m_Frequencies.size()));
    for (const float frequency : m_Frequencies) {
        writer.WriteF32(frequency);
    }
    writer.WriteU32(static_cast<uint32_t>(m_CellTable.size()));
    // Cells go out in ascending key order, each as its key, its record count and then every value
    // of each record.
    for (const auto& [key, records] : m_CellTable) {
        writer.WriteU32(key);
        writer.WriteU32(static_cast<uint32_t>(records.size()));
        for (const CellRecord& record : records) {
            for (const uint32_t value : record) {
                writer.WriteU32(value);
            }
        }
    }
    // The kind comes before the optional fourth name, so ReadBody can decide from it whether to
    // read that name.
    writer.WriteI32(m_TableKind);
    if (StoresName4(m_TableKind)) {
        WriteString(writer, names.m_Name4);
    }
    writer.WriteU8(m_SetupFlag);
    writer.WriteF32(m_SetupValue1);
    writer.WriteF32(m_SetupValue2);
    WriteString(writer, names.m_Name1);
    WriteString(writer, names.m_Name2);
    WriteString(writer, names.m_Name3);
}

// This must equal the bytes WriteBody writes: 8 for the four int16 levels, 4 + 4 for the point
// count and record size, and 2 for the reserved field, followed by the labels, frequencies, cell
// table, kind, set-up values and names.
uint32_t QCurrentClampModuleContainer::GetBodySize() const {
    const Names names = Normalised(m_Names, m_TableKind, nullptr);
    uint32_t size = 4 * 2 + 4 + 4 + 2;
    size += LabelsSize(m_Labels1) + LabelsSize(m_Labels2);
    size += 4 + 4 * static_cast<uint32_t>(m_Frequencies.size());
    size += 4;
    for (const auto& entry : m_CellTable) {
        // Each cell counts eight for its key and record count and sixteen per record, so a
        // CellRecord must hold four 32-bit values for this to match WriteBody.
        size += 8 + 16 * static_cast<uint32_t>(entry.second.size());
    }
    // Four for the kind, plus the fourth name only for kinds 1 and 2.
    size += 4 + (StoresName4(m_TableKind) ? TextSize(names.m_Name4) : 0);
    size += 1 + 4 + 4;
    // The names are sized in their normalised form, the form WriteBody writes, so an alias renamed
    // to a name of a different length is still counted right.
    size += TextSize(names.m_Name1) + TextSize(names.m_Name2) + TextSize(names.m_Name3);
    return size;
}

// Every field is read into locals, and the members are set only after the whole body has been read
// and normalised, so a read that fails partway leaves the stored state unchanged.
void QCurrentClampModuleContainer::ReadBody(QDataReader& reader) {
    // The eighteen bytes cover the four levels, the point count, the record size and the reserved
    // field read next.
    reader.RequireRemaining(18);
    const int16_t rawLow = reader.ReadI16();
    const int16_t rawHigh = reader.ReadI16();
    const int16_t compensatedLow = reader.ReadI16();
    const int16_t compensatedHigh = reader.ReadI16();
    const uint32_t pointCount = reader.ReadU32();
    const uint32_t recordSize = reader.ReadU32();
    const uint16_t reserved = reader.ReadU16();
    std::map<uint32_t, std::string> labels1 = ReadLabels(reader);
    std::map<uint32_t, std::string> labels2 = ReadLabels(reader);

    const uint32_t frequencyCount = reader.ReadU32();
    // The count is checked against four bytes per frequency before the vector is sized by it.
    reader.RequireRemaining(static_cast<uint64_t>(frequencyCount) * 4);
    std::vector<float> frequencies(frequencyCount);
    for (float& frequency : frequencies) {
        frequency = reader.ReadF32();
    }

    const uint32_t cellCount = reader.ReadU32();
    // Each cell needs at least eight bytes for its key and record count; each record count is then
    // checked again at sixteen bytes per record.
    reader.RequireRemaining(static_cast<uint64_t>(cellCount) * 8);
    std::map<uint32_t, std::vector<CellRecord>> cells;
    for (uint32_t c = 0; c < cellCount; ++c) {
        const uint32_t key = reader.ReadU32();
        const uint32_t recordCount = reader.ReadU32();
        reader.RequireRemaining(static_cast<uint64_t>(recordCount) * 16);
        std::vector<CellRecord> records(recordCount);
        for (CellRecord& record : records) {
            for (uint32_t& value : record) {
                value = reader.ReadU32();
            }
        }
        // A repeated cell key replaces the records read for it before.
        cells[key] = std::move(records);
    }

    Names names;
    const int32_t kind = reader.ReadI32();
    if (StoresName4(kind)) {
        ReadString(reader, names.m_Name4);
    }
    // The nine bytes cover the flag and the two floats; the names that follow are read by
    // ReadString.
    reader.RequireRemaining(9);
    const uint8_t setupFlag = reader.ReadU8();
    const float setupValue1 = reader.ReadF32();
    const float setupValue2 = reader.ReadF32();
    ReadString(reader, names.m_Name1);
    ReadString(reader, names.m_Name2);
    ReadString(reader, names.m_Name3);

    uint32_t renamed = 0;
    // The names are normalised as read, so the container holds the store's current names, and
    // renamed counts how many were replaced.
    Names normalised = Normalised(names, kind, &renamed);

    m_RawLow = rawLow;
    m_RawHigh = rawHigh;
    m_CompensatedLow = compensatedLow;
    m_CompensatedHigh = compensatedHigh;
    m_PointCount = pointCount;
    m_RecordSize = recordSize;
    m_Reserved16 = reserved;
    m_Labels1.swap(labels1);
    m_Labels2.swap(labels2);
    m_Frequencies.swap(frequencies);
    m_CellTable.swap(cells);
    m_TableKind = kind;
    m_SetupFlag = setupFlag;
    m_SetupValue1 = setupValue1;
    m_SetupValue2 = setupValue2;
    m_Names = std::move(normalised);

    // Told only once the body has been taken, so a read that fails shows nothing; the node reads
    // its body under its lock, so the boxes wait for its release.
    for (uint32_t i = 0; i < renamed; ++i) {
        // One warning box is shown per replaced name, so two replaced aliases show the same text
        // twice.
        QDeferredPrompts::Show({kRenamedText, kRenamedCaption, PromptButtons::Ok, PromptIcon::Warning});
    }
}

void QCurrentClampModuleContainer::GetLevelRange(float* low, float* high,
                                                 const QProbeScanPattern* /*pattern*/,
                                                 const QFrequencyBucketList* selection) {
    // The switch is read on each call, so the same container can answer different ranges as the
    // switch changes.
    const bool compensated = QCorrectionData::IsSpectralCompensationOn();
    if (selection != nullptr) {
        // With an empty m_RangeValues, no value replaces these bounds, and low 2000 with high
        // -2000 is handed out.
        float lowest = 2000.0f;
        float highest = -2000.0f;
        // The selector picks one of the two compensated forms: 0 gives A, and any other value
        // gives B.
        const std::vector<float>& forms =
            m_CompensatedSelector == 0 ? m_CompensatedValuesA : m_CompensatedValuesB;
        // The selection only chooses this path; its contents are not read, and the range runs over
        // every range value.
        for (size_t i = 0; i < m_RangeValues.size(); ++i) {
            // A compensated form shorter than the list has no value for the rest: the raw one stands.
            const float value = compensated && i < forms.size() ? forms[i] : m_RangeValues[i];
            lowest = std::min(lowest, value);
            highest = std::max(highest, value);
        }
        HandOutRange(lowest, highest, low, high);
        return;
    }
    // Without a selection, the stored bounds answer, compensated or raw according to the switch.
    HandOutRange(static_cast<float>(compensated ? m_CompensatedLow : m_RawLow),
                 static_cast<float>(compensated ? m_CompensatedHigh : m_RawHigh), low, high);
}

// Replaces both cable scans with fresh ones and drops the compensated forms, but keeps the levels,
// frequencies, range values and set-up.
void QCurrentClampModuleContainer::StartNewScan() {
    m_HasNewData = 0;
    m_CableScan = std::make_unique<QCableScan>();
    m_SecondCableScan = std::make_unique<QCableScan>();
    m_CompensatedValuesA.clear();
    m_CompensatedValuesB.clear();
}

// Does nothing when there is no scan data. Otherwise it also resets the raw bounds to 0 and 1 and
// both counts, and sets m_Updated; the compensated bounds and the range values stay as they were.
void QCurrentClampModuleContainer::ClearScanData() {
    if (!HasScanData()) {
        return;
    }
    m_CableScan = std::make_unique<QCableScan>();
    m_SecondCableScan = std::make_unique<QCableScan>();
    m_CompensatedValuesA.clear();
    m_CompensatedValuesB.clear();
    m_RawLow = 0;
    m_RawHigh = 1;
    m_PointCount = 0;
    m_RecordSize = 0;
    m_Updated = 1;
}

// The names are stored as given, not normalised; they pass through the store only when the body is
// written, sized or read.
void QCurrentClampModuleContainer::SetSetupTexts(int32_t kind, std::string name4, std::string name1,
                                                 std::string name2, std::string name3) {
    m_TableKind = kind;
    m_Names.m_Name4 = std::move(name4);
    m_Names.m_Name1 = std::move(name1);
    m_Names.m_Name2 = std::move(name2);
    m_Names.m_Name3 = std::move(name3);
}

QClampSetupTexts QCurrentClampModuleContainer::GetSetupTexts() const {
    QClampSetupTexts texts;
    texts.m_Kind = m_TableKind;
    texts.m_Name4 = m_Names.m_Name4;
    texts.m_Name1 = m_Names.m_Name1;
    texts.m_Name2 = m_Names.m_Name2;
    texts.m_Name3 = m_Names.m_Name3;
    return texts;
}

// Copies one frequency per entry of the measured data, in entry order.
void QCurrentClampModuleContainer::SetFrequencyList(const QMeasuredFrequencyData& signals) {
    std::vector<float> frequencies(signals.GetEntryCount());
    for (uint32_t k = 0; k < frequencies.size(); ++k) {
        frequencies[k] = signals.GetEntryFrequency(k);
    }
    SetFrequencyList(std::move(frequencies));
}

void QCurrentClampModuleContainer::SetFrequencyList(std::vector<float> frequencies) {
    m_LevelsStale = 0;
    m_Frequencies = std::move(frequencies);
}

void QCurrentClampModuleContainer::SetLevels(int16_t rawLow, int16_t rawHigh, int16_t compensatedLow,
                                             int16_t compensatedHigh) {
    m_RawLow = rawLow;
    m_RawHigh = rawHigh;
    m_CompensatedLow = compensatedLow;
    m_CompensatedHigh = compensatedHigh;
}

// The compensated forms may be shorter than values; GetLevelRange then uses the raw value wherever
// a form has none.
void QCurrentClampModuleContainer::SetRangeValues(std::vector<float> values, std::vector<float> compensatedA,
                                                  std::vector<float> compensatedB, uint8_t selector) {
    m_RangeValues = std::move(values);
    m_CompensatedValuesA = std::move(compensatedA);
    m_CompensatedValuesB = std::move(compensatedB);
    m_CompensatedSelector = selector;
}

} // namespace orv
