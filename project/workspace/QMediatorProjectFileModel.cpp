/*
 * Translates between node mediators and the records of a project file, in both directions. On
 * load, ReadNode builds a mediator from a node frame. The Add*Scan methods then turn file records
 * into scan additions, and ListScanID renumbers duplicate scan IDs and remembers the moves in
 * m_renumbered. BeginLoad must run before the adds and FinishLoad after all nodes are read:
 * FinishLoad rewrites report buffers that name moved scans, then forgets the moves. On save,
 * WriteNode serialises the node under its lock, the Make*Record methods pack scans into
 * little-endian byte records, and the Visit* methods hand one record at a time to the caller's
 * callback.
 */
#include "project/workspace/QMediatorProjectFileModel.h"

#include "core/ByteCodec.h"
#include "core/QException.h"
#include "core/QSerializable.h"
#include "core/TypeIds.h"
#include "platform/CLocale.h"
#include "platform/debug/DebugOutput.h"
#include "platform/log/InformationLog.h"
#include "platform/sync/CriticalSection.h"
#include "project/format/QMediatorFileFields.h"
#include "project/nodes/QNode.h"
#include "project/nodes/QNodeLockGuard.h"
#include "project/nodes/QNodeMediator.h"
#include "project/nodes/QProxyNodeMediator.h"
#include "project/nodes/QScanDataRecord.h"
#include "project/nodes/ScanRecordFields.h"
#include "project/workspace/TfrmMainApp.h"
#include "scandata/display/CHandHeldProbeScanData.h"
#include "scandata/display/CSpatialScanData.h"
#include "scandata/display/CSpectralScanData.h"
#include "scandata/display/CSpectralSpatialScanData.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <utility>

namespace orv {
namespace {

// These are the messages of the QStorageLayerException throws in NodeOf, VisitList,
// MakeSpectralRecord and MakeSpatialRecord.
constexpr const char* kNoNodeText = "A node of the project has no node data; the project was not saved.";
constexpr const char* kListChangedText =
    "The scans of a node changed while the project was saved; the project was not saved.";
constexpr const char* kUnstorablePointsText =
    "A spectral scan holds points of a kind a project file cannot store; the project was not saved.";
constexpr const char* kUnstorableValuesText =
    "A spatial scan holds values of a kind a project file cannot store; the project was not saved.";

// Places of the six header texts in a QScanDataRecord (user, analyser, module, date, scan head,
// last), in the file's order: date, scan head, first (user) text, analyser, third (module) text, last.
constexpr std::array<size_t, 6> kRecordTextOfFileText = {3, 4, 0, 1, 2, 5};

// --- File records into the add operations' records ---

QScanDataRecord MakeScanDataRecord(const QProjectScanHeader& header, uint16_t rows, uint16_t columns,
                                   uint8_t zeltFlag, uint8_t zeltLevel) {
    // Spreads a file header and the record-level fields into the record that the mediator's add
    // operations take. MakeHeader below performs the inverse mapping.
    QScanDataRecord record;
    record.m_ScanId = static_cast<int32_t>(header.m_scanId);
    for (size_t i = 0; i < header.m_texts.size(); ++i) {
        // File text i goes to record text kRecordTextOfFileText[i]. For example, file text 0 (the
        // date) lands in record text 3, and file text 2 lands in record text 0 (the user).
        record.m_Texts[kRecordTextOfFileText[i]] = header.m_texts[i];
    }
    record.m_StartFrequency = header.m_frequencies[0];
    record.m_StopFrequency = header.m_frequencies[1];
    record.m_CenterFrequency = header.m_frequencies[2];
    record.m_ResolutionBandwidth = header.m_frequencies[3];
    // The file takes the flag as signed; the scan data take any non-zero flag as Zelt data. A flag
    // the file reads as Mirt data must stay Mirt data in the scan.
    record.m_IsZeltData = IsZeltFlag(zeltFlag) ? zeltFlag : 0;
    // Exactly one of the two fields receives the flag and the other stays zero. MirtFlagOf reads
    // the Mirt byte back on save.
    record.m_MirtFlagByte = IsZeltFlag(zeltFlag) ? 0 : zeltFlag;
    record.m_ZeltLevel = zeltLevel;
    record.m_ReferenceLevel = header.m_referenceLevel;
    record.m_ValuesPerPoint = header.m_valuesPerPoint;
    record.m_PeakHold = header.m_peakHold;
    record.m_LevelOffset = header.m_levelOffset;
    const QProjectScanArea& area = header.m_area;
    CScanAreaRecord& kept = record.m_Area;
    kept.m_Variant = area.m_variant;
    kept.m_OverlayId = area.m_word0;
    // The byte is read as signed, so 0xFF becomes -1. MakeHeader casts it back to 0xFF, so the
    // byte survives a load and save unchanged.
    kept.m_RotationCount = static_cast<int8_t>(area.m_byte1);
    kept.m_Values = area.m_values1to2;
    // The four unsigned file words are reinterpreted as signed coordinates. MakeHeader casts them
    // back bit for bit.
    kept.m_Left = static_cast<int32_t>(area.m_words1to4[0]);
    kept.m_Top = static_cast<int32_t>(area.m_words1to4[1]);
    kept.m_Right = static_cast<int32_t>(area.m_words1to4[2]);
    kept.m_Bottom = static_cast<int32_t>(area.m_words1to4[3]);
    kept.m_OtherValues = area.m_values3to6;
    kept.m_OtherWord = area.m_word5;
    kept.m_OtherBytes = area.m_bytes2to4;
    record.m_SettingsBytes = header.m_settingsBytes;
    record.m_TailBytes = header.m_tailBytes;
    record.m_TailWord = header.m_tailWord;
    record.m_TailValue = header.m_tailValue;
    record.m_Rows = rows;
    record.m_Columns = columns;
    return record;
}

// Each entry takes 8 bytes, a 32-bit index and then a float, and each GetLE call reads the next
// field at the cursor. The count is capped by the bytes present: a count of 5 with 24 bytes gives
// 3 entries. A count of zero or below gives none.
std::vector<QMeasuredFrequencyData::Entry> DecodeMeasuredFrequencies(int32_t count,
                                                                     const std::vector<uint8_t>& bytes) {
    std::vector<QMeasuredFrequencyData::Entry> entries;
    if (count <= 0) {
        return entries;
    }
    entries.resize(std::min<size_t>(static_cast<size_t>(count), bytes.size() / 8));
    const uint8_t* cursor = bytes.data();
    for (auto& entry : entries) {
        entry.m_Index = GetLE<uint32_t>(cursor);
        entry.m_Frequency = GetLE<float>(cursor);
    }
    return entries;
}

// Each marker takes 4 bytes, a row word and a column word. The count is the smaller of the stored
// count and the whole markers that fit, so a count of 10 with 12 bytes gives 3 markers.
std::vector<std::pair<uint16_t, uint16_t>> DecodeMarkers(const QProjectSpectralScanRecord& record) {
    std::vector<std::pair<uint16_t, uint16_t>> markers(
        std::min<size_t>(record.m_markerCount, record.m_markers.size() / 4));
    const uint8_t* cursor = record.m_markers.data();
    for (auto& [row, column] : markers) {
        row = GetLE<uint16_t>(cursor);
        column = GetLE<uint16_t>(cursor);
    }
    return markers;
}

// The point count comes from the byte length, not from a stored count. A Zelt point takes 12 bytes
// (a float and four words) and a Mirt point takes 6 bytes (a 16-bit amplitude and two words). For
// example, 30 Mirt bytes give 5 points, and a trailing partial point is ignored.
QSpectralScanAddition MakeSpectralAddition(QProjectSpectralScanRecord& record) {
    QSpectralScanAddition addition;
    addition.m_Record = MakeScanDataRecord(record.m_header, record.m_rows, record.m_columns,
                                           record.m_zeltFlag, record.m_zeltLevel);
    addition.m_Markers = DecodeMarkers(record);
    // The flag is set even when the bytes held no whole point.
    addition.m_HasPoints = true;
    const uint8_t* cursor = record.m_points.data();
    if (IsZeltFlag(record.m_zeltFlag)) {
        addition.m_ZeltPoints.resize(record.m_points.size() / 12);
        for (auto& point : addition.m_ZeltPoints) {
            point.m_Amplitude = GetLE<float>(cursor);
            point.m_Row = GetLE<uint16_t>(cursor);
            point.m_Column = GetLE<uint16_t>(cursor);
            point.m_SubRow = GetLE<uint16_t>(cursor);
            point.m_SubColumn = GetLE<uint16_t>(cursor);
        }
    } else {
        addition.m_MirtPoints.resize(record.m_points.size() / 6);
        for (auto& point : addition.m_MirtPoints) {
            point.m_Amplitude = GetLE<int16_t>(cursor);
            point.m_Row = GetLE<uint16_t>(cursor);
            point.m_Column = GetLE<uint16_t>(cursor);
        }
    }
    // Swapping with an empty vector frees the record's point bytes as soon as they are decoded.
    // The caller's record holds no points afterwards.
    std::vector<uint8_t>().swap(record.m_points);
    addition.m_MeasuredFrequencies = DecodeMeasuredFrequencies(record.m_extraCount, record.m_extra);
    return addition;
}

// Zelt records are moved over as raw bytes, which leaves the record's copy in the moved-from
// state. Mirt values take 2 bytes each, so 7 bytes give 3 values.
QSpatialScanAddition MakeSpatialAddition(QProjectSpatialScanRecord& record) {
    QSpatialScanAddition addition;
    addition.m_Record = MakeScanDataRecord(record.m_header, record.m_rows, record.m_columns,
                                           record.m_zeltFlag, record.m_zeltLevel);
    addition.m_Record.m_SpatialBytes = {record.m_spatialByte1, record.m_spatialByte2};
    if (IsZeltFlag(record.m_zeltFlag)) {
        addition.m_ZeltRecords = std::move(record.m_zeltRecords);
    } else {
        addition.m_Values.resize(record.m_values.size() / 2);
        const uint8_t* cursor = record.m_values.data();
        for (int16_t& value : addition.m_Values) {
            value = GetLE<int16_t>(cursor);
        }
    }
    return addition;
}

// Fills `values` from the little-endian fields at `cursor` in one copy: what GetLE does field by
// field, at the speed of the copy (a project's spectra are most of its bytes).
template <class T> void CopyLE(const uint8_t* cursor, std::vector<T>& values) {
    // A plain copy matches field-by-field little-endian decoding only on a little-endian host, so
    // any other host fails to compile here.
    static_assert(std::endian::native == std::endian::little && std::is_arithmetic_v<T>);
    if (!values.empty()) {
        // The source must hold values.size() * sizeof(T) bytes. Each caller sizes `values` from
        // the cell's byte count, so this always holds.
        std::memcpy(values.data(), cursor, values.size() * sizeof(T));
    }
}

// The cell's spectrum into the addition: Zelt data carry the four sub-cell words, then a float per
// value; Mirt data a 16-bit amplitude per value.
void DecodeCellValues(const QProjectCellEntry& cell, bool zelt, QCellAddition& addition) {
    const uint8_t* cursor = cell.m_values.data();
    if (zelt) {
        // Without room for the four words, the cell is reported as a corrupt project instead of
        // being read past its end.
        if (cell.m_values.size() < 8) {
            ThrowCorruptProject();
        }
        for (uint16_t& word : addition.m_ZeltWords) {
            word = GetLE<uint16_t>(cursor);
        }
        // The floats fill whatever follows the words. For example, 408 bytes give 100 floats, and
        // 410 bytes also give 100, because the last 2 bytes are dropped.
        addition.m_ZeltValues.resize((cell.m_values.size() - 8) / 4);
        CopyLE(cursor, addition.m_ZeltValues);
    } else {
        // Two bytes per amplitude, so an odd final byte is ignored: 201 bytes give 100 values.
        addition.m_Values.resize(cell.m_values.size() / 2);
        CopyLE(cursor, addition.m_Values);
    }
}

// A hand-held scan read from a project file starts its views' peak offset below the noise floor.
constexpr float kHandHeldDisplayValue = -5.0F;

// Hands the mediator one addition per cell. Each addition carries a copy of the same scan record
// under the listed ID, plus the cell's words, its value and its decoded spectrum.
template <class Add>
void AddCells(QProjectSpectralSpatialScanRecord& record, int32_t scanID, bool handHeld, Add&& add) {
    const bool zelt = IsZeltFlag(record.m_zeltFlag);
    QScanDataRecord scanRecord = MakeScanDataRecord(record.m_header, record.m_rows, record.m_columns,
                                                    record.m_zeltFlag, record.m_zeltLevel);
    // The listed ID replaces the one in the header, because ListScanID may have moved it.
    scanRecord.m_ScanId = scanID;
    scanRecord.m_ThirdFlag = record.m_thirdFlag;
    if (handHeld) {
        scanRecord.m_DisplayValue = kHandHeldDisplayValue;
    }
    const auto count = static_cast<uint32_t>(record.m_cells.size());
    for (uint32_t i = 0; i < count; ++i) {
        QProjectCellEntry& cell = record.m_cells[i];
        QCellAddition addition;
        // Cell indexes start at 1, so three cells are passed as 1 of 3, 2 of 3 and 3 of 3.
        addition.m_CellIndex = i + 1;
        addition.m_CellCount = count;
        addition.m_Record = scanRecord;
        addition.m_CellWord1 = cell.m_words[0];
        addition.m_CellWord2 = cell.m_words[1];
        addition.m_CellWord3 = cell.m_words[2];
        addition.m_CellValue = cell.m_value;
        addition.m_HasValues = true;
        DecodeCellValues(cell, zelt, addition);
        // The cell's bytes are freed right after decoding, so the file record never holds a cell's
        // raw bytes alongside its decoded copy for long.
        QProjectCellBytes().swap(cell.m_values);
        add(std::move(addition));
    }
}

// --- Scan data into file records ---

QProjectScanHeader MakeHeader(const CScanData& scan, bool spatial) {
    // Packs a scan's header fields into the file header. Field for field, it is the inverse of
    // MakeScanDataRecord.
    QProjectScanHeader header;
    header.m_scanId = scan.m_ScanId;
    const std::array<const std::string*, 6> recordTexts = {&scan.m_UserText,     &scan.m_AnalyzerText,
                                                           &scan.m_ModuleText,   &scan.m_DateText,
                                                           &scan.m_ScanHeadText, &scan.m_ExtraText};
    for (size_t i = 0; i < header.m_texts.size(); ++i) {
        // This uses the same table as on load, read the other way round. File text i is taken from
        // record text kRecordTextOfFileText[i], so file text 0 takes the date text (record text
        // 3).
        header.m_texts[i] = *recordTexts[kRecordTextOfFileText[i]];
    }
    // A spatial scan leaves the start and stop frequencies at the header's defaults.
    if (!spatial) {
        header.m_frequencies[0] = scan.m_StartFrequency;
        header.m_frequencies[1] = scan.m_StopFrequency;
    }
    header.m_frequencies[2] = scan.m_CenterFrequency;
    header.m_frequencies[3] = scan.m_ResolutionBandwidth;
    header.m_referenceLevel = scan.m_ReferenceLevel;
    header.m_valuesPerPoint = scan.m_ValuesPerPoint;
    header.m_peakHold = scan.m_PeakHold;
    header.m_levelOffset = scan.m_LevelOffset;
    header.m_settingsBytes = scan.m_SettingsBytes;
    const CScanAreaRecord& area = scan.GetScanArea();
    header.m_area.m_variant = area.m_Variant;
    header.m_area.m_word0 = area.m_OverlayId;
    header.m_area.m_byte1 = static_cast<uint8_t>(area.m_RotationCount);
    header.m_area.m_values1to2 = area.m_Values;
    header.m_area.m_words1to4 = {static_cast<uint32_t>(area.m_Left), static_cast<uint32_t>(area.m_Top),
                                 static_cast<uint32_t>(area.m_Right), static_cast<uint32_t>(area.m_Bottom)};
    header.m_area.m_values3to6 = area.m_OtherValues;
    header.m_area.m_word5 = area.m_OtherWord;
    header.m_area.m_bytes2to4 = area.m_OtherBytes;
    header.m_tailBytes = scan.m_TailBytes;
    header.m_tailWord = scan.m_TailWord;
    header.m_tailValue = scan.m_TailValue;
    return header;
}

// This is the inverse of DecodeMeasuredFrequencies: 8 bytes per entry, with the count set to the
// number of entries.
void EncodeMeasuredFrequencies(const std::vector<QMeasuredFrequencyData::Entry>& entries, int32_t& count,
                               std::vector<uint8_t>& bytes) {
    count = static_cast<int32_t>(entries.size());
    bytes.resize(entries.size() * 8);
    uint8_t* cursor = bytes.data();
    for (const auto& entry : entries) {
        PutLE<uint32_t>(cursor, entry.m_Index);
        PutLE<float>(cursor, entry.m_Frequency);
    }
}

// The flag byte of Mirt data: the one it was read with; never one that would read as Zelt data.
uint8_t MirtFlagOf(const CScanData& scan) {
    // A Mirt byte that IsZeltFlag would take as Zelt is written as 0, so a reload can never read
    // Mirt data as Zelt data.
    return IsZeltFlag(scan.m_MirtFlagByte) ? 0 : scan.m_MirtFlagByte;
}

// Every caller that needs the node's header or body goes through here, so a mediator without a
// node ends the save with kNoNodeText.
QNode& NodeOf(QNodeMediator& mediator) {
    QNode* node = mediator.GetEffectiveNode();
    if (node == nullptr) {
        throw QStorageLayerException(kNoNodeText);
    }
    return *node;
}

// Visits the scans of one list by ID, each looked up and turned into a record under the section. The
// scans are not prepared: a save writes what was loaded or measured, not what a build derived.
template <class Scan, class Record, class Find, class Make>
void VisitList(QNodeMediator& mediator, uint16_t kind, CriticalSection& section, Find&& find, Make&& make,
               const std::function<void(const Record&)>& visit) {
    // Every scan read back for the save goes out again once its record is written: on a full dump
    // disk nothing else would move it out, and the save would end holding them all.
    struct ReadPass {
        QNodeMediator& mediator;
        // The pass begins in the constructor and ends in the destructor. It therefore also ends
        // when a lookup throws kListChangedText or building a record throws.
        explicit ReadPass(QNodeMediator& m) : mediator(m) { mediator.BeginScanReadPass(); }
        ~ReadPass() { mediator.EndScanReadPass(); }
        ReadPass(const ReadPass&) = delete;
        ReadPass& operator=(const ReadPass&) = delete;
    } pass(mediator);
    for (int32_t scanID : mediator.GetScanIDs(kind)) {
        // Found (and read back from its scan file when kept out of memory) outside the section;
        // the record is made under it and written after it. A record that names the scan's own
        // spectra is written before the next lookup, which may move this scan out: scans change only
        // on the window thread, which is the one saving.
        Scan* scan = find(scanID);
        // An ID that is listed but can no longer be found means the list changed during the save.
        if (scan == nullptr) {
            throw QStorageLayerException(kListChangedText);
        }
        // The optional lets the record be built inside the guard's scope and used after the guard
        // releases the section. The Record type then never has to be default constructed.
        std::optional<Record> record;
        {
            CriticalSectionGuard guard(section);
            record.emplace(make(*scan));
        }
        // The callback runs outside the section, so writing the record never holds the mediator's
        // lock.
        visit(*record);
    }
}

} // namespace

// The maker is used only by ReadNode, when no main window is given.
QMediatorProjectFileModel::QMediatorProjectFileModel(QNodeFactory::FundamentalMediatorMaker makeFundamental)
    : m_makeFundamental(std::move(makeFundamental)) {}

QMediatorProjectFileModel::~QMediatorProjectFileModel() = default;

// With no window there are no overlay controls, and the result is null.
QOverlayControlList* QMediatorProjectFileModel::GetOverlayControls(TfrmMainApp* window) {
    return window != nullptr ? &window->GetOverlayControls() : nullptr;
}

// A proxy is looked through to the mediator it owns. The result is null when that owner is missing
// or is not a QMediatorFileFields.
QMediatorFileFields* QMediatorProjectFileModel::FindFileFields(QNodeMediator& mediator) {
    QNodeMediator* owner = &mediator;
    if (auto* proxy = dynamic_cast<QProxyNodeMediator*>(&mediator)) {
        owner = proxy->GetOwnMediator();
    }
    return owner != nullptr ? dynamic_cast<QMediatorFileFields*>(owner) : nullptr;
}

// --- Load ---

std::unique_ptr<QNodeMediator> QMediatorProjectFileModel::ReadNode(QDataReader& reader, QNodeMediator* parent,
                                                                   TfrmMainApp* window) {
    QNodeHeader header;
    header.Deserialize(reader);
    // The frame's size must fit the file and match what the body reads, or the entries after it
    // would be read from the wrong place.
    const uint32_t bodySize = header.GetHeaderBodySize();
    // The body size is checked against the reader before any node is made, so a frame that claims
    // more bytes than the file holds fails early.
    RequireProjectBytes(reader, bodySize);
    // With a window, nodes come from its factory and are bound to its node container. Without one,
    // they come from a factory over the fundamental maker given to the constructor.
    QNodeFactory factory = window != nullptr ? window->MakeNodeFactory() : QNodeFactory(m_makeFundamental);
    const uint16_t type = header.GetHeaderTypeId();
    std::unique_ptr<QNodeMediator> mediator = factory.CreateNodeWithMediator(
        parent, window != nullptr ? window->GetNodeContainer() : nullptr, type, nullptr, false);
    // The kind decides which scan lists and compared scans the mediator keeps; the project view sets
    // it again when it binds the node.
    mediator->SetKind(type);
    QNode& node = NodeOf(*mediator);
    node.CopyHeader(header);
    // The bytes the body consumes must equal the frame's body size. For example, a frame of 40
    // whose body reads only 36 bytes is reported as corrupt, because the next entry would
    // otherwise start 4 bytes early.
    const uint64_t before = reader.GetRemaining();
    node.ReadBody(reader);
    if (before - reader.GetRemaining() != bodySize) {
        ThrowCorruptProject();
    }
    return mediator;
}

// Links every proxy whose node ID appears among this node's pending links to this mediator. IDs
// missing from the map, null entries and entries that are not proxies are skipped.
void QMediatorProjectFileModel::ResolveLinks(QNodeMediator& mediator, const QNodeIdMap& ids) {
    // Only a node that owns its node is a link target; a reference node never is.
    if (mediator.IsProxy()) {
        return;
    }
    QMediatorFileFields* fields = FindFileFields(mediator);
    if (fields == nullptr) {
        return;
    }
    for (uint32_t id : fields->TakePendingLinks()) {
        const auto found = ids.find(id);
        if (found == ids.end() || found->second == nullptr) {
            continue;
        }
        if (auto* proxy = dynamic_cast<QProxyNodeMediator*>(found->second)) {
            proxy->LinkToTarget(mediator);
        }
    }
}

// Returns the ID under which the scan is actually listed: the stored ID if the kind's list does
// not hold it yet, otherwise `nextID`. A move is remembered only for the first scan with a given
// stored ID. For example, stored IDs 4 then 4 keep the first as 4 and list the second as `nextID`
// without recording a move. If the list already held 4 when the first stored 4 arrives, it is
// listed as, say, 9 and 4→9 is recorded.
int32_t QMediatorProjectFileModel::ListScanID(QNodeMediator& mediator, uint16_t kind, int32_t storedID,
                                              int32_t nextID) {
    const std::vector<int32_t> ids = mediator.GetScanIDs(kind);
    const int32_t listed = std::find(ids.begin(), ids.end(), storedID) == ids.end() ? storedID : nextID;
    // The map is keyed by mediator, so each node keeps its own stored IDs and moves.
    ScanRenumbering& renumbering = m_renumbered[&mediator];
    // A report names the first scan of a stored ID; a repeated stored ID cannot be named apart.
    if (renumbering.m_stored.insert(storedID).second && listed != storedID) {
        renumbering.m_moved[storedID] = listed;
    }
    if (listed != storedID) {
        AddInformationMessage(
            0, FormatC("The scan %d of the node \"", storedID) + mediator.GetName() +
                   FormatC("\" has an ID that is already listed; it is listed as scan %d.", listed));
    }
    return listed;
}

void QMediatorProjectFileModel::BeginLoad() {
    // Clears any moves left over from an earlier load, so they cannot rewrite this load's reports.
    m_renumbered.clear();
}

// For each report node, every buffer whose named node had scans moved gets those scan IDs
// replaced. For example, a buffer naming node 3 with scans {4, 5}, where node 3 moved 4 to 9,
// becomes {9, 5}. Buffers that name unknown or unmoved nodes are left as they are. The buffers are
// set again even when nothing changed.
void QMediatorProjectFileModel::FinishLoad(const QNodeIdMap& ids) {
    for (const auto& [id, mediator] : ids) {
        if (mediator == nullptr || mediator->GetReportBuffers().empty()) {
            continue;
        }
        std::vector<_ReportGeneratorDataBuffer> buffers = mediator->GetReportBuffers();
        for (_ReportGeneratorDataBuffer& buffer : buffers) {
            const auto node = ids.find(static_cast<uint32_t>(buffer.m_NodeId));
            const auto renumbering = node != ids.end() ? m_renumbered.find(node->second) : m_renumbered.end();
            if (renumbering == m_renumbered.end()) {
                continue;
            }
            for (int32_t& scanID : buffer.m_ScanIds) {
                const auto moved = renumbering->second.m_moved.find(scanID);
                if (moved != renumbering->second.m_moved.end()) {
                    scanID = moved->second;
                }
            }
        }
        mediator->SetReportBuffers(std::move(buffers));
    }
    // The moves only make sense within one load, so they are dropped once applied.
    m_renumbered.clear();
}

void QMediatorProjectFileModel::AddSpectralScan(QNodeMediator& mediator,
                                                QProjectSpectralScanRecord&& record) {
    QSpectralScanAddition addition = MakeSpectralAddition(record);
    // The ID is settled before the scan is added, so the mediator lists it under the ID that
    // ListScanID chose.
    addition.m_Record.m_ScanId = ListScanID(mediator, kTypeSpectralScanNode, addition.m_Record.m_ScanId,
                                            mediator.GetNextSpectralScanID());
    mediator.AddSpectralScanData(std::move(addition), false, false);
}

void QMediatorProjectFileModel::AddSpatialScan(QNodeMediator& mediator, QProjectSpatialScanRecord&& record) {
    QSpatialScanAddition addition = MakeSpatialAddition(record);
    addition.m_Record.m_ScanId = ListScanID(mediator, kTypeSpatialScanNode, addition.m_Record.m_ScanId,
                                            mediator.GetNextSpatialScanID());
    mediator.AddSpatialScanData(std::move(addition), false, false);
}

void QMediatorProjectFileModel::AddSpectralSpatialScan(QNodeMediator& mediator,
                                                       QProjectSpectralSpatialScanRecord&& record) {
    // The ID is settled once for the whole scan, and every cell and the closing call carry it.
    const int32_t scanID =
        ListScanID(mediator, kTypeSpectralSpatialScanNode, static_cast<int32_t>(record.m_header.m_scanId),
                   mediator.GetNextSpectralSpatialScanID());
    AddCells(record, scanID, false, [&mediator](QCellAddition&& addition) {
        mediator.AddSpectralSpatialScanData(std::move(addition), false);
    });
    // The closing addition is sent only when the record holds measured frequencies. It carries the
    // header with its level offset zeroed and no decoded cell values.
    if (record.m_extraCount > 0) {
        // The closing call hands the scan its measured frequencies.
        QCellAddition closing;
        closing.m_Record = MakeScanDataRecord(record.m_header, record.m_rows, record.m_columns,
                                              record.m_zeltFlag, record.m_zeltLevel);
        closing.m_Record.m_ScanId = scanID;
        closing.m_Record.m_LevelOffset = 0.0F;
        closing.m_MeasuredFrequencies = DecodeMeasuredFrequencies(record.m_extraCount, record.m_extra);
        mediator.AddSpectralSpatialScanData(std::move(closing), false);
    }
}

void QMediatorProjectFileModel::AddHandHeldScan(QNodeMediator& mediator,
                                                QProjectSpectralSpatialScanRecord&& record) {
    const int32_t scanID =
        ListScanID(mediator, kTypeHandHeldProbeScanNode, static_cast<int32_t>(record.m_header.m_scanId),
                   mediator.GetNextHandHeldScanID());
    // Hand-held scans get no closing call, so the record's measured-frequency bytes are not read
    // for them.
    AddCells(record, scanID, true, [&mediator](QCellAddition&& addition) {
        mediator.AddHandHeldProbeScanData(std::move(addition), false);
    });
}

// When the mediator has no file fields, the values are dropped. A debug line is written only when
// their flag is non-zero.
void QMediatorProjectFileModel::SetNodeValues(QNodeMediator& mediator, const QProjectNodeValues& values) {
    if (QMediatorFileFields* fields = FindFileFields(mediator)) {
        fields->SetNodeValues(values);
    } else if (values.m_flag != 0) {
        OutputDebugString("The node values of '" + mediator.GetName() + "' have no place in its mediator.\n");
    }
}

// Slot 0 fills the first compared scan and any other slot fills the second. A null record clears
// the slot by passing a null scan.
void QMediatorProjectFileModel::SetComparedSpectralScan(QNodeMediator& mediator, int slot,
                                                        std::unique_ptr<QProjectSpectralScanRecord> record) {
    std::unique_ptr<CSpectralScanData> scan;
    if (record != nullptr) {
        QSpectralScanAddition addition = MakeSpectralAddition(*record);
        scan = std::make_unique<CSpectralScanData>();
        const QScanDataRecord& fields = addition.m_Record;
        CopyCommonRecordFields(*scan, fields, &mediator);
        scan->m_StartFrequency = fields.m_StartFrequency;
        scan->m_StopFrequency = fields.m_StopFrequency;
        scan->SetProbeScanPattern(addition.m_Markers);
        if (fields.m_IsZeltData > 0) {
            scan->SetFloatPoints(std::move(addition.m_ZeltPoints), CSpectralScanData::kZeltPoints);
        } else {
            scan->SetMirtPoints(std::move(addition.m_MirtPoints));
        }
        scan->m_MeasuredFrequencies = std::move(addition.m_MeasuredFrequencies);
        // An overlay draws its reference scan at its own point spacing from the start.
        if (slot == 0 && mediator.GetKind() == kTypeSpectralOverlayNode) {
            scan->UpdateFrequencyStep();
        }
    }
    mediator.SetComparedScan(slot == 0, std::move(scan));
}

// This follows the spectral case. Mirt values are moved in, and for Zelt data the raw record bytes
// are set while the values stay empty.
void QMediatorProjectFileModel::SetComparedSpatialScan(QNodeMediator& mediator, int slot,
                                                       std::unique_ptr<QProjectSpatialScanRecord> record) {
    std::unique_ptr<CSpatialScanData> scan;
    if (record != nullptr) {
        QSpatialScanAddition addition = MakeSpatialAddition(*record);
        scan = std::make_unique<CSpatialScanData>();
        const QScanDataRecord& fields = addition.m_Record;
        CopyCommonRecordFields(*scan, fields, &mediator);
        scan->m_SpatialBytes = fields.m_SpatialBytes;
        scan->m_Values = std::move(addition.m_Values);
        if (fields.m_IsZeltData > 0) {
            scan->SetZeltRecordBytes(addition.m_ZeltRecords);
        }
    }
    mediator.SetComparedScan(slot == 0, std::move(scan));
}

// Appends to the existing definitions rather than replacing them. Each point gives the three
// numeric fields, and the text is left empty.
void QMediatorProjectFileModel::SetScriptPoints(QNodeMediator& mediator,
                                                std::vector<QProjectScriptPoint>&& points) {
    std::vector<SpectralSpatialScriptsDefinition>& definitions = mediator.GetScriptDefinitions();
    definitions.reserve(definitions.size() + points.size());
    for (const QProjectScriptPoint& point : points) {
        definitions.push_back({point[0], point[1], point[2], std::string()});
    }
}

// Replaces the mediator's report buffers. Each group's key becomes the node ID, cast to signed,
// and its members become the scan IDs.
void QMediatorProjectFileModel::SetReportSection(QNodeMediator& mediator, QProjectReportSection&& section) {
    // A group is a ticked node (its ID) and its ticked scans (their IDs), the same 32 bits each.
    std::vector<_ReportGeneratorDataBuffer> buffers;
    buffers.reserve(section.m_groups.size());
    for (QProjectReportGroup& group : section.m_groups) {
        _ReportGeneratorDataBuffer& buffer = buffers.emplace_back();
        buffer.m_NodeId = static_cast<int32_t>(group.m_key);
        buffer.m_ScanIds.assign(group.m_members.begin(), group.m_members.end());
    }
    mediator.SetReportBuffers(std::move(buffers));
    // The report text has a place only in a mediator with file fields. Elsewhere it is dropped,
    // with a debug line when it is not empty.
    if (QMediatorFileFields* fields = FindFileFields(mediator)) {
        fields->SetReportText(std::move(section.m_text));
    } else if (!section.m_text.empty()) {
        OutputDebugString("The report text of '" + mediator.GetName() + "' has no place in its mediator.\n");
    }
}

// --- Both ---

uint32_t QMediatorProjectFileModel::GetNodeID(QNodeMediator& mediator) {
    return mediator.GetNodeID();
}

// The type comes from the node, not from the mediator's kind, so a mediator without a node throws
// kNoNodeText here.
uint16_t QMediatorProjectFileModel::GetTypeID(QNodeMediator& mediator) {
    return NodeOf(mediator).GetTypeID();
}

std::string QMediatorProjectFileModel::GetName(QNodeMediator& mediator) {
    return mediator.GetName();
}

// --- Save ---

bool QMediatorProjectFileModel::IsScanRunning(QNodeMediator& mediator) {
    // Either state counts as running.
    return mediator.IsScanning() || mediator.IsScanInProgress();
}

void QMediatorProjectFileModel::WriteNode(QDataWriter& writer, QNodeMediator& mediator) {
    QNode& node = NodeOf(mediator);
    // The node's lock is held while its frame is sized and written, so that both see the same body.
    const QNodeLockGuard lock(node);
    node.Serialize(writer);
}

// Only the four scan node kinds have scan lists to count. Every other kind counts 0, even when its
// mediator lists scans.
uint32_t QMediatorProjectFileModel::GetScanCount(QNodeMediator& mediator) {
    const uint16_t kind = GetTypeID(mediator);
    switch (kind) {
    case kTypeSpectralScanNode:
    case kTypeSpatialScanNode:
    case kTypeSpectralSpatialScanNode:
    case kTypeHandHeldProbeScanNode:
        return static_cast<uint32_t>(mediator.GetScanIDs(kind).size());
    default:
        return 0;
    }
}

// Markers take 4 bytes each and points take 12 bytes (Zelt) or 6 bytes (Mirt), the same layouts
// MakeSpectralAddition reads. For example, 100 Mirt points make 600 bytes.
QProjectSpectralScanRecord QMediatorProjectFileModel::MakeSpectralRecord(const CSpectralScanData& scan) {
    QProjectSpectralScanRecord record;
    record.m_header = MakeHeader(scan, false);
    record.m_rows = scan.m_Rows;
    record.m_columns = scan.m_Columns;
    record.m_zeltLevel = scan.m_ZeltLevel;
    record.m_markerCount = static_cast<uint32_t>(scan.m_ProbeCells.size());
    record.m_markers.resize(scan.m_ProbeCells.size() * 4);
    uint8_t* cursor = record.m_markers.data();
    for (const auto& [row, column] : scan.m_ProbeCells) {
        PutLE<uint16_t>(cursor, row);
        PutLE<uint16_t>(cursor, column);
    }
    if (scan.GetPointFormat() == CSpectralScanData::kZeltPoints) {
        const std::vector<CFloatSpectralPoint>& points = scan.GetFloatPoints();
        // Float points keep the scan's flag when it reads as Zelt, and are otherwise written with
        // flag 1 so that a reload decodes them as Zelt points.
        record.m_zeltFlag = IsZeltFlag(scan.m_IsZeltData) ? scan.m_IsZeltData : 1;
        record.m_pointCount = static_cast<uint32_t>(points.size());
        record.m_points.resize(points.size() * 12);
        cursor = record.m_points.data();
        for (const CFloatSpectralPoint& point : points) {
            PutLE<float>(cursor, point.m_Amplitude);
            PutLE<uint16_t>(cursor, point.m_Row);
            PutLE<uint16_t>(cursor, point.m_Column);
            PutLE<uint16_t>(cursor, point.m_SubRow);
            PutLE<uint16_t>(cursor, point.m_SubColumn);
        }
    } else if (scan.GetPointFormat() == CSpectralScanData::kMirtPoints) {
        const std::vector<QSpectralPoint>& points = scan.GetMirtPoints();
        record.m_zeltFlag = MirtFlagOf(scan);
        record.m_pointCount = static_cast<uint32_t>(points.size());
        record.m_points.resize(points.size() * 6);
        cursor = record.m_points.data();
        for (const QSpectralPoint& point : points) {
            PutLE<int16_t>(cursor, point.m_Amplitude);
            PutLE<uint16_t>(cursor, point.m_Row);
            PutLE<uint16_t>(cursor, point.m_Column);
        }
    } else {
        // The float points of a comparison result have no stored form.
        throw QStorageLayerException(kUnstorablePointsText);
    }
    EncodeMeasuredFrequencies(scan.m_MeasuredFrequencies, record.m_extraCount, record.m_extra);
    return record;
}

// A Zelt record takes kRecordBytes bytes: four words, then a float. Mirt values take 2 bytes each.
// Float values of a non-Zelt scan have no stored form and end the save.
QProjectSpatialScanRecord QMediatorProjectFileModel::MakeSpatialRecord(const CSpatialScanData& scan) {
    QProjectSpatialScanRecord record;
    record.m_header = MakeHeader(scan, true);
    record.m_rows = scan.m_Rows;
    record.m_columns = scan.m_Columns;
    record.m_zeltLevel = scan.m_ZeltLevel;
    record.m_spatialByte1 = scan.m_SpatialBytes[0];
    record.m_spatialByte2 = scan.m_SpatialBytes[1];
    if (IsZeltFlag(scan.m_IsZeltData)) {
        record.m_zeltFlag = scan.m_IsZeltData;
        record.m_zeltRecords.resize(scan.m_ZeltRecords.size() * CSpatialScanData::kRecordBytes);
        uint8_t* cursor = record.m_zeltRecords.data();
        for (const CZeltSpatialRecord& zelt : scan.m_ZeltRecords) {
            PutLE<uint16_t>(cursor, zelt.m_Row);
            PutLE<uint16_t>(cursor, zelt.m_Column);
            PutLE<uint16_t>(cursor, zelt.m_SubRow);
            PutLE<uint16_t>(cursor, zelt.m_SubColumn);
            PutLE<float>(cursor, zelt.m_Value);
        }
    } else {
        if (scan.HoldsFloatValues()) {
            throw QStorageLayerException(kUnstorableValuesText);
        }
        record.m_zeltFlag = MirtFlagOf(scan);
        record.m_values.resize(scan.m_Values.size() * 2);
        uint8_t* cursor = record.m_values.data();
        for (int16_t value : scan.m_Values) {
            PutLE<int16_t>(cursor, value);
        }
    }
    return record;
}

QProjectSpectralSpatialScanRecord
QMediatorProjectFileModel::MakeSpectralSpatialRecord(const CSpectralSpatialScanData& scan) {
    // The one-argument form always packs cell values into bytes.
    return MakeSpectralSpatialRecord(scan, false);
}

// With `nameValues`, each cell keeps its words and amplitudes as typed fields and its byte buffer
// stays empty. Without it, they are packed into bytes in the layout DecodeCellValues reads: the
// four words, then a float per value for Zelt data, or a 16-bit amplitude per value for Mirt data.
QProjectSpectralSpatialScanRecord
QMediatorProjectFileModel::MakeSpectralSpatialRecord(const CSpectralSpatialScanData& scan, bool nameValues) {
    QProjectSpectralSpatialScanRecord record;
    record.m_header = MakeHeader(scan, false);
    record.m_rows = scan.m_Rows;
    record.m_columns = scan.m_Columns;
    const bool zelt = IsZeltFlag(scan.m_IsZeltData);
    record.m_zeltFlag = zelt ? scan.m_IsZeltData : MirtFlagOf(scan);
    record.m_zeltLevel = scan.m_ZeltLevel;
    record.m_thirdFlag = scan.m_ThirdFlag;
    EncodeMeasuredFrequencies(scan.m_MeasuredFrequencies, record.m_extraCount, record.m_extra);
    record.m_cells.resize(scan.m_Units.size());
    for (size_t i = 0; i < scan.m_Units.size(); ++i) {
        const _SpectralSpatialScanDataUnit& unit = *scan.m_Units[i];
        QProjectCellEntry& cell = record.m_cells[i];
        cell.m_words = {unit.m_Row, unit.m_Column, unit.m_CellWord3};
        cell.m_value = unit.m_CellValue;
        cell.m_valueCount = unit.GetPointCount(zelt);
        if (nameValues) {
            if (zelt) {
                cell.m_zeltWords = unit.m_Words;
                cell.m_zeltAmplitudes = unit.m_ZeltAmplitudes;
            } else {
                cell.m_amplitudes = unit.m_Amplitudes;
            }
            continue;
        }
        // The buffer size comes from QProjectCellEntry::ValueBytes for the cell's value count and
        // the record's flag, and the loops below fill it.
        cell.m_values.resize(
            static_cast<size_t>(QProjectCellEntry::ValueBytes(cell.m_valueCount, record.m_zeltFlag)));
        uint8_t* cursor = cell.m_values.data();
        if (zelt) {
            for (uint16_t word : unit.m_Words) {
                PutLE<uint16_t>(cursor, word);
            }
            for (float value : unit.m_ZeltAmplitudes) {
                PutLE<float>(cursor, value);
            }
        } else {
            for (int16_t value : unit.m_Amplitudes) {
                PutLE<int16_t>(cursor, value);
            }
        }
    }
    return record;
}

void QMediatorProjectFileModel::VisitSpectralScans(
    QNodeMediator& mediator, const std::function<void(const QProjectSpectralScanRecord&)>& visit) {
    // The spectral and spatial lists are read under the first critical section, and the
    // spectral-spatial and hand-held lists under the second.
    VisitList<CSpectralScanData, QProjectSpectralScanRecord>(
        mediator, kTypeSpectralScanNode, mediator.GetFirstCriticalSection(),
        [&mediator](int32_t id) { return mediator.FindSpectralScanData(id); }, MakeSpectralRecord, visit);
}

void QMediatorProjectFileModel::VisitSpatialScans(
    QNodeMediator& mediator, const std::function<void(const QProjectSpatialScanRecord&)>& visit) {
    VisitList<CSpatialScanData, QProjectSpatialScanRecord>(
        mediator, kTypeSpatialScanNode, mediator.GetFirstCriticalSection(),
        [&mediator](int32_t id) { return mediator.FindSpatialScanData(id); }, MakeSpatialRecord, visit);
}

void QMediatorProjectFileModel::VisitSpectralSpatialScans(
    QNodeMediator& mediator, const std::function<void(const QProjectSpectralSpatialScanRecord&)>& visit) {
    VisitList<CSpectralSpatialScanData, QProjectSpectralSpatialScanRecord>(
        mediator, kTypeSpectralSpatialScanNode, mediator.GetSecondCriticalSection(),
        [&mediator](int32_t id) { return mediator.FindSpectralSpatialScanData(id); },
        [](const CSpectralSpatialScanData& scan) { return MakeSpectralSpatialRecord(scan, true); }, visit);
}

void QMediatorProjectFileModel::VisitHandHeldScans(
    QNodeMediator& mediator, const std::function<void(const QProjectSpectralSpatialScanRecord&)>& visit) {
    VisitList<CHandHeldProbeScanData, QProjectSpectralSpatialScanRecord>(
        mediator, kTypeHandHeldProbeScanNode, mediator.GetSecondCriticalSection(),
        [&mediator](int32_t id) { return mediator.FindHandHeldProbeScanData(id); },
        [](const CHandHeldProbeScanData& scan) { return MakeSpectralSpatialRecord(scan, true); }, visit);
}

QProjectNodeValues QMediatorProjectFileModel::GetNodeValues(QNodeMediator& mediator) {
    QMediatorFileFields* fields = FindFileFields(mediator);
    // A mediator without file fields saves default node values.
    return fields != nullptr ? fields->GetNodeValues() : QProjectNodeValues{};
}

bool QMediatorProjectFileModel::VisitComparedSpectralScan(
    QNodeMediator& mediator, int slot, const std::function<void(const QProjectSpectralScanRecord&)>& visit) {
    // Unlike VisitList, the record is built and visited while the section is held.
    CriticalSectionGuard guard(mediator.GetFirstCriticalSection());
    const auto* scan = dynamic_cast<const CSpectralScanData*>(mediator.GetComparedScan(slot == 0));
    // The result is false when the slot holds no scan or holds a scan of another type. Slot 0
    // reads the first compared scan and any other slot the second.
    if (scan == nullptr) {
        return false;
    }
    visit(MakeSpectralRecord(*scan));
    return true;
}

bool QMediatorProjectFileModel::VisitComparedSpatialScan(
    QNodeMediator& mediator, int slot, const std::function<void(const QProjectSpatialScanRecord&)>& visit) {
    CriticalSectionGuard guard(mediator.GetFirstCriticalSection());
    const auto* scan = dynamic_cast<const CSpatialScanData*>(mediator.GetComparedScan(slot == 0));
    if (scan == nullptr) {
        return false;
    }
    visit(MakeSpatialRecord(*scan));
    return true;
}

// This is the inverse of SetScriptPoints: each definition gives its three numeric fields, and its
// text is not saved.
std::vector<QProjectScriptPoint> QMediatorProjectFileModel::GetScriptPoints(QNodeMediator& mediator) {
    std::vector<QProjectScriptPoint> points;
    for (const SpectralSpatialScriptsDefinition& definition : mediator.GetScriptDefinitions()) {
        points.push_back({definition.m_startFrequency, definition.m_stopFrequency, definition.m_value});
    }
    return points;
}

// This is the inverse of SetReportSection. The report text is read only from a mediator with file
// fields, and is otherwise left at the section's default.
QProjectReportSection QMediatorProjectFileModel::GetReportSection(QNodeMediator& mediator) {
    QProjectReportSection section;
    for (const _ReportGeneratorDataBuffer& buffer : mediator.GetReportBuffers()) {
        QProjectReportGroup& group = section.m_groups.emplace_back();
        group.m_key = static_cast<uint32_t>(buffer.m_NodeId);
        group.m_members.assign(buffer.m_ScanIds.begin(), buffer.m_ScanIds.end());
    }
    if (QMediatorFileFields* fields = FindFileFields(mediator)) {
        section.m_text = fields->GetReportText();
    }
    return section;
}

} // namespace orv
