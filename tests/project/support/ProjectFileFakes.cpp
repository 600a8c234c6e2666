/*
 * Implements a project-file model whose nodes are FakeMediator objects that keep, unchanged,
 * whatever records the loader hands over, so a test can compare them with what it saved. Every
 * model method reaches a node's data through Data, which casts to FakeMediator, so every mediator
 * passed to this model must be one. A node's frame holds only the marker, type, body size, id and
 * name, and ReadNode reads back exactly what WriteFakeNodeFrame writes. The sample builders and
 * BuildEveryKindProject make records and a whole project with non-default fields for the
 * round-trip tests.
 */
#include "tests/project/support/ProjectFileFakes.h"

#include "core/QException.h"
#include "core/QSerializable.h"
#include "core/TypeIds.h"

namespace orv::projectfiletest {
namespace {

// Makes `size` bytes that differ from one position to the next, each byte being seed + 7·i taken
// modulo 256. With seed 5 this gives 5, 12, 19, …, and at i = 36 the value 257 wraps to 1.
std::vector<uint8_t> Pattern(uint64_t size, uint8_t seed) {
    std::vector<uint8_t> bytes(size);
    for (uint64_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<uint8_t>(seed + i * 7);
    }
    return bytes;
}

} // namespace

void WriteFakeNodeFrame(QDataWriter& writer, const FakeNodeData& data) {
    writer.WriteU8(QSerializable::kMarker);
    writer.WriteU16(data.m_type);
    // The body size is 8 plus the name's byte count, so a node named "Note" declares 12.
    writer.WriteU32(static_cast<uint32_t>(8 + data.m_name.size()));
    writer.WriteU32(data.m_id);
    WriteString(writer, data.m_name);
}

std::unique_ptr<QNodeMediator> FakeProjectFileModel::ReadNode(QDataReader& reader, QNodeMediator* parent,
                                                              TfrmMainApp* /*window*/) {
    // Reads what WriteFakeNodeFrame wrote: the header, whose type is checked, then the id and the
    // name.
    QNodeHeader header;
    header.Deserialize(reader);
    const uint16_t type = header.GetHeaderTypeId();
    // A type below 2000, above 2033, or equal to 2002 throws before any mediator is made, so
    // nothing is read past the header.
    if (type < 2000 || type > 2033 || type == 2002) {
        throw QException("Error#314: Invalid node type.  Node creation has failed.");
    }
    auto mediator = std::make_unique<FakeMediator>();
    mediator->m_data.m_type = type;
    // Keeps the parent the loader passed, so a test can check the tree that the load rebuilt.
    mediator->m_data.m_parentAtCreation = parent;
    mediator->m_data.m_id = reader.ReadU32();
    ReadString(reader, mediator->m_data.m_name);
    return mediator;
}

void FakeProjectFileModel::ResolveLinks(QNodeMediator& mediator, const QNodeIdMap& /*ids*/) {
    // Only counts the calls; the id map is not used.
    ++Data(mediator).m_resolveCalls;
}

void FakeProjectFileModel::AddSpectralScan(QNodeMediator& mediator, QProjectSpectralScanRecord&& record) {
    // Each scan kind appends the moved record, so the vectors keep the order in which the loader
    // delivered the records.
    Data(mediator).m_spectral.push_back(std::move(record));
}
void FakeProjectFileModel::AddSpatialScan(QNodeMediator& mediator, QProjectSpatialScanRecord&& record) {
    Data(mediator).m_spatial.push_back(std::move(record));
}
void FakeProjectFileModel::AddSpectralSpatialScan(QNodeMediator& mediator,
                                                  QProjectSpectralSpatialScanRecord&& record) {
    Data(mediator).m_cells.push_back(std::move(record));
}
void FakeProjectFileModel::AddHandHeldScan(QNodeMediator& mediator,
                                           QProjectSpectralSpatialScanRecord&& record) {
    Data(mediator).m_handHeld.push_back(std::move(record));
}
void FakeProjectFileModel::SetNodeValues(QNodeMediator& mediator, const QProjectNodeValues& values) {
    Data(mediator).m_values = values;
}
void FakeProjectFileModel::SetComparedSpectralScan(QNodeMediator& mediator, int slot,
                                                   std::unique_ptr<QProjectSpectralScanRecord> record) {
    // The slot indexes the two-entry array directly, so callers pass 0 or 1; a later record
    // replaces the earlier one in the same slot.
    Data(mediator).m_comparedSpectral[static_cast<size_t>(slot)] = std::move(record);
}
void FakeProjectFileModel::SetComparedSpatialScan(QNodeMediator& mediator, int slot,
                                                  std::unique_ptr<QProjectSpatialScanRecord> record) {
    Data(mediator).m_comparedSpatial[static_cast<size_t>(slot)] = std::move(record);
}
void FakeProjectFileModel::SetScriptPoints(QNodeMediator& mediator,
                                           std::vector<QProjectScriptPoint>&& points) {
    Data(mediator).m_points = std::move(points);
}
void FakeProjectFileModel::SetReportSection(QNodeMediator& mediator, QProjectReportSection&& section) {
    Data(mediator).m_report = std::move(section);
}

void FakeProjectFileModel::WriteNode(QDataWriter& writer, QNodeMediator& mediator) {
    WriteFakeNodeFrame(writer, Data(mediator));
}

uint32_t FakeProjectFileModel::GetScanCount(QNodeMediator& mediator) {
    const FakeNodeData& data = Data(mediator);
    // Only the four scan-node types report a count. Every other type reports 0, including
    // comparison and overlay nodes whose compared slots hold records.
    switch (data.m_type) {
    case kTypeSpectralScanNode:
        return static_cast<uint32_t>(data.m_spectral.size());
    case kTypeSpatialScanNode:
        return static_cast<uint32_t>(data.m_spatial.size());
    case kTypeSpectralSpatialScanNode:
        return static_cast<uint32_t>(data.m_cells.size());
    case kTypeHandHeldProbeScanNode:
        return static_cast<uint32_t>(data.m_handHeld.size());
    default:
        return 0;
    }
}

void FakeProjectFileModel::VisitSpectralScans(
    QNodeMediator& mediator, const std::function<void(const QProjectSpectralScanRecord&)>& visit) {
    for (const auto& record : Data(mediator).m_spectral) {
        visit(record);
    }
}
void FakeProjectFileModel::VisitSpatialScans(
    QNodeMediator& mediator, const std::function<void(const QProjectSpatialScanRecord&)>& visit) {
    for (const auto& record : Data(mediator).m_spatial) {
        visit(record);
    }
}
void FakeProjectFileModel::VisitSpectralSpatialScans(
    QNodeMediator& mediator, const std::function<void(const QProjectSpectralSpatialScanRecord&)>& visit) {
    for (const auto& record : Data(mediator).m_cells) {
        visit(record);
    }
}
void FakeProjectFileModel::VisitHandHeldScans(
    QNodeMediator& mediator, const std::function<void(const QProjectSpectralSpatialScanRecord&)>& visit) {
    for (const auto& record : Data(mediator).m_handHeld) {
        visit(record);
    }
}
bool FakeProjectFileModel::VisitComparedSpectralScan(
    QNodeMediator& mediator, int slot, const std::function<void(const QProjectSpectralScanRecord&)>& visit) {
    // The slot is used unchecked as an index into the two slots. The visitor runs only when the
    // slot holds a record, and the answer tells the caller whether it did.
    const auto& record = Data(mediator).m_comparedSpectral[static_cast<size_t>(slot)];
    if (record) {
        visit(*record);
    }
    return record != nullptr;
}
bool FakeProjectFileModel::VisitComparedSpatialScan(
    QNodeMediator& mediator, int slot, const std::function<void(const QProjectSpatialScanRecord&)>& visit) {
    const auto& record = Data(mediator).m_comparedSpatial[static_cast<size_t>(slot)];
    if (record) {
        visit(*record);
    }
    return record != nullptr;
}

OwnedPairs::~OwnedPairs() {
    for (QNodePair& pair : m_pairs) {
        // Only each pair's node is freed. The parent is either the node of another pair or the
        // node itself, so deleting it too would free a node twice.
        delete pair.m_node;
    }
}

FakeMediator& OwnedPairs::Add(uint16_t type, uint32_t id, const std::string& name, QNodeMediator* parent) {
    auto* mediator = new FakeMediator();
    mediator->m_data.m_type = type;
    mediator->m_data.m_id = id;
    mediator->m_data.m_name = name;
    // A node added without a parent is paired with itself.
    m_pairs.push_back({mediator, parent != nullptr ? parent : mediator});
    return *mediator;
}

QProjectScanHeader SampleHeader(uint32_t scanId, uint8_t areaVariant) {
    QProjectScanHeader header;
    header.m_scanId = scanId;
    // The texts and values here are fixed sample data with no meaning beyond being different from
    // the defaults.
    header.m_texts = {"2026-12-10 01:53", "Head A", "", "Analyser X", "third", std::string(300, 'z')};
    header.m_frequencies = {30.0F, 1000.0F, 515.0F, 0.12F};
    header.m_referenceLevel = 97.5F;
    header.m_valuesPerPoint = 3;
    header.m_peakHold = 1;
    header.m_levelOffset = -2.5F;
    header.m_settingsBytes = {4, 250};
    header.m_area.m_variant = areaVariant;
    header.m_area.m_word0 = 0xA1B2C3D4U;
    // Variant 0 fills one group of area fields and any other variant fills the other, so samples
    // of both variants cover all the area fields between them.
    if (areaVariant == 0) {
        header.m_area.m_byte1 = 9;
        header.m_area.m_values1to2 = {1.5F, -2.25F};
        header.m_area.m_words1to4 = {1, 2, 3, 0xFFFFFFFFU};
    } else {
        header.m_area.m_values3to6 = {3.0F, 4.0F, 5.0F, 6.0F};
        header.m_area.m_word5 = 77;
        header.m_area.m_bytes2to4 = {2, 3, 4};
    }
    header.m_tailBytes = {1, 2, 3, 4, 5, 6};
    header.m_tailWord = 0xBEEF;
    header.m_tailValue = 0.75F;
    return header;
}

QProjectSpectralScanRecord SampleSpectral(uint32_t scanId, uint8_t zeltFlag, uint32_t points) {
    QProjectSpectralScanRecord record;
    // The area variant follows the scan id's parity: id 1 gives variant 1 and id 2 gives variant
    // 0.
    record.m_header = SampleHeader(scanId, static_cast<uint8_t>(scanId % 2));
    record.m_rows = 29;
    record.m_columns = 42;
    record.m_zeltFlag = zeltFlag;
    // Records with a zelt flag get level 2, and all others get 0.
    record.m_zeltLevel = IsZeltFlag(zeltFlag) ? 2 : 0;
    record.m_markerCount = 3;
    record.m_markers = Pattern(12, 1);
    record.m_pointCount = points;
    // The byte count comes from PointBytes for the same point count and flag, so the bytes match
    // what the format expects for `points` points.
    record.m_points = Pattern(QProjectSpectralScanRecord::PointBytes(points, zeltFlag), 5);
    record.m_extraCount = 2;
    record.m_extra = Pattern(16, 9);
    return record;
}

QProjectSpatialScanRecord SampleSpatial(uint32_t scanId, uint8_t zeltFlag) {
    QProjectSpatialScanRecord record;
    // The variant is the opposite of SampleSpectral's for the same id: id 1 gives variant 0 here.
    record.m_header = SampleHeader(scanId, static_cast<uint8_t>((scanId + 1) % 2));
    record.m_header.m_frequencies[0] = 0.0F; // not carried by a spatial record
    record.m_header.m_frequencies[1] = 0.0F;
    record.m_rows = 4;
    record.m_columns = 5;
    record.m_spatialByte1 = 1;
    record.m_zeltFlag = zeltFlag;
    record.m_zeltLevel = IsZeltFlag(zeltFlag) ? 1 : 0;
    record.m_spatialByte2 = 0x80;
    // A record with a zelt flag carries 36 bytes of zelt records; any other record carries rows ×
    // columns × 2 = 4 × 5 × 2 = 40 value bytes.
    if (IsZeltFlag(zeltFlag)) {
        record.m_zeltRecords = Pattern(36, 3);
    } else {
        record.m_values = Pattern(4 * 5 * 2, 11);
    }
    return record;
}

QProjectSpectralSpatialScanRecord SampleCells(uint32_t scanId, uint8_t zeltFlag, bool handHeld,
                                              uint32_t cells, uint32_t valuesPerCell) {
    QProjectSpectralSpatialScanRecord record;
    record.m_header = SampleHeader(scanId, 0);
    record.m_rows = 29;
    record.m_columns = 42;
    record.m_zeltFlag = zeltFlag;
    record.m_zeltLevel = IsZeltFlag(zeltFlag) ? 1 : 0;
    // A hand-held record leaves the third flag and the extra block at their defaults.
    if (!handHeld) {
        record.m_thirdFlag = 1;
        record.m_extraCount = 1;
        record.m_extra = Pattern(8, 13);
    }
    for (uint32_t i = 0; i < cells; ++i) {
        QProjectCellEntry cell;
        // The first two words give the cell's row and column on a 42-column grid, so cell 44 is
        // row 1, column 2. The third word, 0xFFF0 + i, keeps each cell's words different.
        cell.m_words = {static_cast<uint16_t>(i / 42), static_cast<uint16_t>(i % 42),
                        static_cast<uint16_t>(0xFFF0 + i)};
        cell.m_value = 12.5F + static_cast<float>(i);
        cell.m_valueCount = valuesPerCell;
        const std::vector<uint8_t> values =
            Pattern(QProjectCellEntry::ValueBytes(valuesPerCell, zeltFlag), static_cast<uint8_t>(i));
        cell.m_values.assign(values.begin(), values.end());
        record.m_cells.push_back(std::move(cell));
    }
    return record;
}

void BuildEveryKindProject(OwnedPairs& project, FakeProjectFileModel& model) {
    // Preferences and the root have no parent and are paired with themselves. Every other node is
    // added after its parent, so the list always names a parent before its children.
    project.Add(kTypePreferencesNode, 1, "Preferences");
    FakeMediator& root = project.Add(kTypeProjectNode, 2, "Project");
    FakeMediator& spectral = project.Add(kTypeSpectralScanNode, 3, "Spectral", &root);
    spectral.m_data.m_spectral.push_back(SampleSpectral(1, 0, 5));
    spectral.m_data.m_spectral.push_back(SampleSpectral(2, 1, 4));
    FakeMediator& spatial = project.Add(kTypeSpatialScanNode, 4, "Spatial", &root);
    spatial.m_data.m_spatial.push_back(SampleSpatial(1, 0));
    spatial.m_data.m_spatial.push_back(SampleSpatial(2, 1));
    FakeMediator& cells = project.Add(kTypeSpectralSpatialScanNode, 5, "Spectral/Spatial", &root);
    cells.m_data.m_values = {1, {0.5F, 1.5F, 2.5F}};
    cells.m_data.m_cells.push_back(SampleCells(1, 0, false, 3, 6));
    cells.m_data.m_cells.push_back(SampleCells(2, 1, false, 2, 4));
    FakeMediator& handHeld = project.Add(kTypeHandHeldProbeScanNode, 6, "Hand-held", &root);
    handHeld.m_data.m_handHeld.push_back(SampleCells(1, 1, true, 2, 3));
    FakeMediator& spectralComparison = project.Add(kTypeSpectralComparisonNode, 7, "Compare", &spectral);
    spectralComparison.m_data.m_comparedSpectral[0] =
        std::make_unique<QProjectSpectralScanRecord>(SampleSpectral(1, 0, 2));
    spectralComparison.m_data.m_comparedSpectral[1] =
        std::make_unique<QProjectSpectralScanRecord>(SampleSpectral(2, 0, 2));
    // The overlay fills only slot 1 and the blind-spot node only slot 0, so both an empty slot 0
    // and an empty slot 1 appear in the project.
    FakeMediator& overlay = project.Add(kTypeSpectralOverlayNode, 8, "Overlay", &spectral);
    overlay.m_data.m_comparedSpectral[1] =
        std::make_unique<QProjectSpectralScanRecord>(SampleSpectral(3, 1, 1));
    FakeMediator& spatialComparison = project.Add(kTypeSpatialComparisonNode, 9, "Spatial compare", &spatial);
    spatialComparison.m_data.m_comparedSpatial[0] =
        std::make_unique<QProjectSpatialScanRecord>(SampleSpatial(1, 0));
    spatialComparison.m_data.m_comparedSpatial[1] =
        std::make_unique<QProjectSpatialScanRecord>(SampleSpatial(2, 1));
    FakeMediator& blindSpot = project.Add(kTypeBlindSpotReductionNode, 10, "Blind spot", &spatial);
    blindSpot.m_data.m_comparedSpatial[0] = std::make_unique<QProjectSpatialScanRecord>(SampleSpatial(5, 0));
    FakeMediator& script = project.Add(kTypeSpectralSpatialScriptingModuleNode, 11, "Script", &root);
    script.m_data.m_points = {{1.0F, 2.0F, 3.0F}, {-1.0F, 0.0F, 1e6F}};
    FakeMediator& report = project.Add(kTypeWordReportNode, 12, "Report", &root);
    // The second group has no entries, so an empty group is part of the round trip as well.
    report.m_data.m_report.m_groups = {{7, {3, 4}}, {8, {}}};
    report.m_data.m_report.m_text = "Report text";
    project.Add(kTypeNoteNode, 13, "Note", &report);

    // The model holds three overlays, one for each source kind: a drawing blob, the bytes of a
    // picture file, and a pixel image.
    auto drawing = std::make_unique<COverlayControl>();
    drawing->SetSourceKind(COverlayControl::kPcbDrawing);
    drawing->SetOverlayId(100);
    drawing->SetSourceFileSize(4096);
    const std::vector<uint8_t> blob = Pattern(40, 2);
    drawing->SetDrawingBlob(blob.data(), static_cast<uint32_t>(blob.size()));
    model.m_overlays.Add(std::move(drawing), false);
    auto picture = std::make_unique<COverlayControl>();
    picture->SetSourceKind(COverlayControl::kPictureFile);
    picture->SetOverlayId(101);
    picture->SetSourceFileSize(77);
    const std::vector<uint8_t> bytes = Pattern(77, 4);
    picture->SetPictureBytes(bytes.data(), static_cast<uint32_t>(bytes.size()));
    model.m_overlays.Add(std::move(picture), false);
    auto image = std::make_unique<COverlayControl>();
    image->SetSourceKind(COverlayControl::kPixelImage);
    image->SetOverlayId(102);
    // Width 3 × height 2 × 4 gives the 24 bytes that SetPixels is given.
    const std::vector<uint8_t> pixels = Pattern(3 * 2 * 4, 6);
    image->SetPixels(pixels.data(), 3, 2, 4);
    model.m_overlays.Add(std::move(image), false);
}

} // namespace orv::projectfiletest
