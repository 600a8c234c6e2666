/*
 * Writes a project's node list into one binary project file and reads it back, and rebuilds nodes
 * from per-node stored files listed in a node table. The layout is: program version, overlay
 * controls, node count and next node id, then the Preferences node. Each later node follows with
 * its id, its parent id, its body, an optional reserved block and a section that depends on its
 * kind. ReadProject reads in the same order, checking that enough bytes remain before each read.
 * It resolves links only once every node is known. SaveProject, LoadProject and ValidateNodes
 * connect this to a storage manager's file store and node-id counters, and all node access goes
 * through m_model.
 */
#include "project/storage/QProjectFile.h"

#include "core/QDataWriter.h"
#include "core/QException.h"
#include "core/TypeIds.h"
#include "platform/debug/DebugOutput.h"
#include "platform/fs/CreationRefusal.h"
#include "platform/ui/Prompt.h"
#include "project/nodes/QNodeMediator.h"
#include "project/overlays/QOverlayControlList.h"
#include "project/storage/QFileSystemProjectStorageManager.h"
#include "project/storage/QProjectFileReader.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace orv {
namespace {

// The node frame (7 bytes at least) and, after the first, the two ids and the reserved block.
constexpr uint64_t kSmallestLaterEntry = 4 + 4 + 7 + kNodeEntryReservedBytes;

void RefuseCorruptPairs(const QNodePairList& pairs, QProjectFileModel& model) {
    // At least two entries are needed: the Preferences node first, then the root. Because of
    // short-circuit evaluation, pairs[0] is dereferenced only once it is known to exist.
    if (pairs.size() < 2 || pairs[0].m_node == nullptr ||
        model.GetTypeID(*pairs[0].m_node) != kTypePreferencesNode) {
        throw QStorageLayerException(kCorruptProjectMessage);
    }
    // Each later write dereferences every m_node, so one null anywhere refuses the whole list.
    for (const QNodePair& pair : pairs) {
        if (pair.m_node == nullptr) {
            throw QStorageLayerException(kCorruptProjectMessage);
        }
    }
}

// Anything at the path counts: a FIFO or folder there must reach the opener and give its error, not
// pass for a project that was never saved.
bool FileExists(const std::string& path) {
    std::error_code error;
    // The error_code overload makes a path that cannot be examined count as absent instead of
    // throwing.
    return std::filesystem::exists(path, error);
}

} // namespace

// m_model is held by reference, so the model must outlive this object.
QProjectFile::QProjectFile(QProjectFileModel& model, const std::array<int16_t, 4>& programVersion)
    : m_model(model), m_programVersion(programVersion) {}

void QProjectFile::WriteProject(QDataWriter& writer, TfrmMainApp* window, const QNodePairList& pairs,
                                uint32_t nextNodeId) {
    // Both checks run before any byte is written, so a refused save leaves the writer untouched.
    RefuseCorruptPairs(pairs, m_model);
    for (const QNodePair& pair : pairs) {
        if (m_model.IsScanRunning(*pair.m_node)) {
            throw QStorageLayerException(kScanRunningMessage);
        }
    }
    // Four int16 parts, which ReadProject checks as its first 8 bytes.
    for (int16_t part : m_programVersion) {
        writer.WriteI16(part);
    }
    if (QOverlayControlList* overlays = m_model.GetOverlayControls(window)) {
        overlays->WriteOverlayControls(writer);
    } else {
        // Without overlay controls, a zero takes the place of the overlay section.
        writer.WriteU32(0);
    }
    // The count includes the Preferences node, so a project with a root and one child writes 3.
    writer.WriteU32(static_cast<uint32_t>(pairs.size()));
    writer.WriteU32(nextNodeId);
    // The reserved zeros are written only by programs at or above kReservedBlockVersionValue.
    const bool reservedBlock = ComputeVersionValue(m_programVersion) >= kReservedBlockVersionValue;
    for (size_t i = 0; i < pairs.size(); ++i) {
        QNodeMediator& node = *pairs[i].m_node;
        // The first entry is the Preferences node: it has no ids, no reserved block and no kind
        // section. The reader files it under kFirstEntryNodeId.
        if (i == 0) {
            m_model.WriteNode(writer, node);
            continue;
        }
        writer.WriteU32(m_model.GetNodeID(node));
        // The root names itself as its parent.
        writer.WriteU32(m_model.GetNodeID(pairs[i].m_parent != nullptr ? *pairs[i].m_parent : node));
        m_model.WriteNode(writer, node);
        if (reservedBlock) {
            static constexpr std::array<uint8_t, kNodeEntryReservedBytes> kZeros{};
            writer.Write(kZeros.data(), kNodeEntryReservedBytes);
        }
        // The kind section comes last in each entry, after the body and the reserved block, which
        // is the order ReadKindSection expects.
        WriteKindSection(writer, node, m_model.GetTypeID(node));
    }
}

// A type without a case writes nothing, and ReadKindSection's default reads nothing, so a new case
// must be added on both sides together.
void QProjectFile::WriteKindSection(QDataWriter& writer, QNodeMediator& mediator, uint16_t typeId) {
    // The list must not change between its count and its records; a mismatch would corrupt the file.
    uint32_t written = 0;
    uint32_t count = 0;
    const auto checkCount = [&] {
        // The count is written before the records. For example, a count of 3 followed by only 2
        // visited records throws here instead of leaving a file whose count is wrong.
        if (written != count) {
            throw QStorageLayerException(
                "The scans of a node changed while the project was saved; the project "
                "was not saved.");
        }
    };
    switch (typeId) {
    case kTypeSpectralScanNode:
        count = m_model.GetScanCount(mediator);
        writer.WriteU32(count);
        m_model.VisitSpectralScans(mediator, [&](const QProjectSpectralScanRecord& record) {
            ++written;
            WriteSpectralScanRecord(writer, record);
        });
        checkCount();
        break;
    case kTypeSpatialScanNode:
        count = m_model.GetScanCount(mediator);
        writer.WriteU32(count);
        m_model.VisitSpatialScans(mediator, [&](const QProjectSpatialScanRecord& record) {
            ++written;
            WriteSpatialScanRecord(writer, record);
        });
        checkCount();
        break;
    case kTypeSpectralSpatialScanNode: {
        const QProjectNodeValues values = m_model.GetNodeValues(mediator);
        // The flag comes first. The values follow only when it is 1, and the reader then expects
        // 12 bytes, three floats.
        writer.WriteU8(values.m_flag);
        if (values.m_flag == 1) {
            for (float value : values.m_values) {
                writer.WriteF32(value);
            }
        }
        count = m_model.GetScanCount(mediator);
        writer.WriteU32(count);
        m_model.VisitSpectralSpatialScans(mediator, [&](const QProjectSpectralSpatialScanRecord& record) {
            ++written;
            WriteSpectralSpatialScanRecord(writer, record, false);
        });
        checkCount();
        break;
    }
    case kTypeHandHeldProbeScanNode:
        count = m_model.GetScanCount(mediator);
        writer.WriteU32(count);
        m_model.VisitHandHeldScans(mediator, [&](const QProjectSpectralSpatialScanRecord& record) {
            ++written;
            // The final true marks hand-held records, and the reader passes the same flag when
            // reading them.
            WriteSpectralSpatialScanRecord(writer, record, true);
        });
        checkCount();
        break;
    case kTypeSpectralComparisonNode:
    case kTypeSpectralOverlayNode:
        // Each of the two slots is a presence byte, followed by the record only when the byte is
        // 1.
        for (int slot = 0; slot < 2; ++slot) {
            // The record is made before the flag is known; it is written after it.
            std::unique_ptr<QProjectSpectralScanRecord> scan;
            m_model.VisitComparedSpectralScan(mediator, slot, [&](const QProjectSpectralScanRecord& record) {
                scan = std::make_unique<QProjectSpectralScanRecord>(record);
            });
            writer.WriteU8(scan ? 1 : 0);
            if (scan) {
                WriteSpectralScanRecord(writer, *scan);
            }
        }
        break;
    case kTypeSpatialComparisonNode:
    case kTypeBlindSpotReductionNode:
        for (int slot = 0; slot < 2; ++slot) {
            std::unique_ptr<QProjectSpatialScanRecord> scan;
            m_model.VisitComparedSpatialScan(mediator, slot, [&](const QProjectSpatialScanRecord& record) {
                scan = std::make_unique<QProjectSpatialScanRecord>(record);
            });
            writer.WriteU8(scan ? 1 : 0);
            if (scan) {
                WriteSpatialScanRecord(writer, *scan);
            }
        }
        break;
    case kTypeSpectralSpatialScriptingModuleNode:
        WriteScriptPoints(writer, m_model.GetScriptPoints(mediator));
        break;
    case kTypeWordReportNode:
        WriteReportSection(writer, m_model.GetReportSection(mediator));
        break;
    default:
        break;
    }
}

QProjectFile::LoadResult QProjectFile::ReadProject(QDataReader& source, TfrmMainApp* window,
                                                   QNodePairList& pairs) {
    QProjectFileReader reader(source);
    LoadResult result;
    // Eight bytes hold the four int16 version parts.
    RequireProjectBytes(reader, 8);
    for (int16_t& part : result.m_fileVersion) {
        part = reader.ReadI16();
    }
    const int64_t fileVersion = ComputeVersionValue(result.m_fileVersion);
    // Every program's version starts at 1 and has no negative part: anything else is not an old
    // project file but none at all, and saying it is too old would send the user looking for an old
    // program.
    const bool anyProgram =
        result.m_fileVersion[0] >= 1 && std::all_of(result.m_fileVersion.begin(), result.m_fileVersion.end(),
                                                    [](int16_t part) { return part >= 0; });
    // Refusals are returned rather than thrown, with m_loaded left false. LoadProject decides how
    // to report them.
    if (!anyProgram) {
        result.m_refusal = Refusal::kNotAProject;
        return result;
    }
    if (fileVersion < kOldestSupportedVersionValue) {
        result.m_refusal = Refusal::kTooOld;
        return result;
    }
    // A file from a newer program is still read; the user is told only after it loaded.
    const bool newer = ComputeVersionValue(m_programVersion) < fileVersion;
    // The window keeps its overlays until the whole project was read: a failed load must not leave
    // half a project's overlays behind, nor mix them with another project's.
    QOverlayControlList overlays;
    overlays.ReadOverlayControls(reader);
    // Eight bytes hold the node count and the next node id.
    RequireProjectBytes(reader, 8);
    const uint32_t count = reader.ReadU32();
    result.m_nextNodeId = reader.ReadU32();
    // The Preferences node and the root at least; every entry takes a frame, the later ones more.
    if (count < 2) {
        ThrowCorruptProject();
    }
    // The smallest size the entries could take is required before anything is reserved. It is
    // computed in 64 bits so that a huge count cannot wrap around. For example, a count of 3 needs
    // 7 + 2 × kSmallestLaterEntry bytes.
    RequireProjectBytes(reader, 7 + (static_cast<uint64_t>(count) - 1) * kSmallestLaterEntry);

    QNodeIdMap ids;
    // BeginLoad precedes the first node and FinishLoad follows the last one, with the full id map.
    m_model.BeginLoad();
    // An id that is not yet known gives a null parent, so a parent listed after its child is not
    // found.
    const auto lookUp = [&ids](uint32_t id) -> QNodeMediator* {
        const auto found = ids.find(id);
        return found == ids.end() ? nullptr : found->second;
    };
    pairs.reserve(pairs.size() + count);
    // New pairs are appended after any already present, and firstPair marks where this file's
    // pairs start.
    const size_t firstPair = pairs.size();
    for (uint32_t i = 0; i < count; ++i) {
        if (i == 0) {
            std::unique_ptr<QNodeMediator> node = m_model.ReadNode(reader, nullptr, window);
            if (m_model.GetTypeID(*node) != kTypePreferencesNode) {
                ThrowCorruptProject();
            }
            ids[kFirstEntryNodeId] = node.get();
            pairs.push_back({node.get(), node.get()});
            // The unique_ptr guards the node until it is listed, so a Preferences node of the
            // wrong type is freed when the throw above happens.
            node.release();
            continue;
        }
        RequireProjectBytes(reader, 8);
        const uint32_t nodeId = reader.ReadU32();
        const uint32_t parentId = reader.ReadU32();
        std::unique_ptr<QNodeMediator> owned = m_model.ReadNode(reader, lookUp(parentId), window);
        QNodeMediator& node = *owned;
        OutputDebugString("Node name: " + m_model.GetName(node) + "\n");
        // For a repeated id, the later node replaces the earlier one in the map, and later lookups
        // and links find the newer node.
        ids.insert_or_assign(nodeId, &node);
        pairs.push_back({&node, lookUp(parentId)});
        owned.release();
        RequireProjectBytes(reader, kNodeEntryReservedBytes);
        std::array<uint8_t, kNodeEntryReservedBytes> reserved{};
        // The reserved bytes are read and discarded.
        reader.Read(reserved.data(), kNodeEntryReservedBytes);
        ReadKindSection(reader, node, m_model.GetTypeID(node));
    }
    // Links are resolved only after every node is in ids, so forward references resolve. The
    // Preferences entry is skipped.
    for (size_t i = firstPair + 1; i < pairs.size(); ++i) {
        m_model.ResolveLinks(*pairs[i].m_node, ids);
    }
    m_model.FinishLoad(ids);
    if (QOverlayControlList* windowOverlays = m_model.GetOverlayControls(window)) {
        // The loaded overlays reach the window only after every node was read, by swapping with
        // the local list.
        windowOverlays->Swap(overlays);
    }
    result.m_loaded = true;
    if (newer) {
        ShowPrompt(kNewerVersionMessage, "", PromptButtons::Ok, PromptIcon::None);
    }
    return result;
}

void QProjectFile::ReadKindSection(QDataReader& reader, QNodeMediator& mediator, uint16_t typeId) {
    // Each count is checked to have its four bytes before they are read.
    const auto readCount = [&reader] {
        RequireProjectBytes(reader, 4);
        return PositiveCount(reader.ReadU32());
    };
    switch (typeId) {
    case kTypeSpectralScanNode:
        for (uint32_t i = 0, n = readCount(); i < n; ++i) {
            QProjectSpectralScanRecord record;
            ReadSpectralScanRecord(reader, record);
            // A record without points adds nothing; it was read through all the same.
            if (PositiveCount(record.m_pointCount) > 0) {
                m_model.AddSpectralScan(mediator, std::move(record));
            }
        }
        break;
    case kTypeSpatialScanNode:
        for (uint32_t i = 0, n = readCount(); i < n; ++i) {
            QProjectSpatialScanRecord record;
            ReadSpatialScanRecord(reader, record);
            m_model.AddSpatialScan(mediator, std::move(record));
        }
        break;
    case kTypeSpectralSpatialScanNode: {
        OutputDebugString("Load the node of 'eSPECTRAL_SPATIAL_SCAN_NODE_TYPE'.\n");
        QProjectNodeValues values;
        RequireProjectBytes(reader, 1);
        values.m_flag = reader.ReadU8();
        // Flag 1 means three floats follow, so 12 bytes are required for them.
        if (values.m_flag == 1) {
            RequireProjectBytes(reader, 12);
            for (float& value : values.m_values) {
                value = reader.ReadF32();
            }
        }
        m_model.SetNodeValues(mediator, values);
        for (uint32_t i = 0, n = readCount(); i < n; ++i) {
            QProjectSpectralSpatialScanRecord record;
            ReadSpectralSpatialScanRecord(reader, record, false);
            m_model.AddSpectralSpatialScan(mediator, std::move(record));
        }
        break;
    }
    case kTypeHandHeldProbeScanNode:
        OutputDebugString("Load the node of 'eHAND_HELD_PROBE_SCAN_NODE_TYPE'.\n");
        for (uint32_t i = 0, n = readCount(); i < n; ++i) {
            QProjectSpectralSpatialScanRecord record;
            ReadSpectralSpatialScanRecord(reader, record, true);
            m_model.AddHandHeldScan(mediator, std::move(record));
        }
        break;
    case kTypeSpectralComparisonNode:
        OutputDebugString("Load the node of 'eSPECTRAL_COMPARISON_NODE_TYPE'.\n");
        // Spectral comparison and overlay nodes share one layout, as they do on the write side.
        ReadComparedSpectral(reader, mediator);
        break;
    case kTypeSpectralOverlayNode:
        OutputDebugString("Load the node of 'eSPECTRAL_OVERLAY_NODE_TYPE'.\n");
        ReadComparedSpectral(reader, mediator);
        break;
    case kTypeSpatialComparisonNode:
        OutputDebugString("Load the node of 'eSPATIAL_COMPARISON_NODE_TYPE'.\n");
        // Spatial comparison and blind-spot reduction nodes share the spatial compared layout.
        ReadComparedSpatial(reader, mediator);
        break;
    case kTypeBlindSpotReductionNode:
        OutputDebugString("Load the node of 'eBLIND_SPOT_REDUCTION_NODE_TYPE'.\n");
        ReadComparedSpatial(reader, mediator);
        break;
    case kTypeSpectralSpatialScriptingModuleNode: {
        OutputDebugString("Load the node of 'eSPECTRAL_SPATIAL_SCRIPTING_MODULE_NODE_TYPE'.\n");
        std::vector<QProjectScriptPoint> points;
        ReadScriptPoints(reader, points);
        m_model.SetScriptPoints(mediator, std::move(points));
        break;
    }
    case kTypeWordReportNode: {
        OutputDebugString("Load the node of 'eWORD_REPORT_NODE_TYPE'.\n");
        QProjectReportSection section;
        ReadReportSection(reader, section);
        m_model.SetReportSection(mediator, std::move(section));
        break;
    }
    default:
        break;
    }
}

// A compared scan without points (or cells) is taken as absent, so that one empty scan does not stop
// the rest of the project from loading.
void QProjectFile::ReadComparedSpectral(QDataReader& reader, QNodeMediator& mediator) {
    // Both slots are always set, with an absent or empty scan passed as null, so the model
    // receives exactly two calls.
    for (int slot = 0; slot < 2; ++slot) {
        RequireProjectBytes(reader, 1);
        std::unique_ptr<QProjectSpectralScanRecord> scan;
        if (reader.ReadU8() == 1) {
            scan = std::make_unique<QProjectSpectralScanRecord>();
            ReadSpectralScanRecord(reader, *scan);
            if (PositiveCount(scan->m_pointCount) == 0) {
                scan.reset();
            }
        }
        m_model.SetComparedSpectralScan(mediator, slot, std::move(scan));
    }
}

void QProjectFile::ReadComparedSpatial(QDataReader& reader, QNodeMediator& mediator) {
    for (int slot = 0; slot < 2; ++slot) {
        RequireProjectBytes(reader, 1);
        std::unique_ptr<QProjectSpatialScanRecord> scan;
        if (reader.ReadU8() == 1) {
            scan = std::make_unique<QProjectSpatialScanRecord>();
            ReadSpatialScanRecord(reader, *scan);
            if (scan->IsEmpty()) {
                scan.reset();
            }
        }
        m_model.SetComparedSpatialScan(mediator, slot, std::move(scan));
    }
}

bool QProjectFile::SaveProject(QFileSystemProjectStorageManager& storage, TfrmMainApp* window,
                               const QNodePairList& pairs, QStorageErrorList& /*errors*/) {
    // Saved as a file the user named: into the folder chosen, never into one made anew where it was
    // (a drive that is gone leaves its mount point behind, on another disk). The program's own
    // repository is the exception: it makes the folders of its projects as it needs them.
    if (storage.IsSavingAs()) {
        // The saved path is normalised, as is the repository folder, before the prefix test.
        const std::string path = storage.GetFileStore().BuildProjectFilePath(false);
        const std::string repository =
            std::filesystem::path(storage.GetRepositoryFolder()).lexically_normal().string();
        const std::string normal = std::filesystem::path(path).lexically_normal().string();
        // A '/' is appended before the prefix test, so for a repository "/r" the path "/rx/P/P" is
        // not inside it, while "/r/Data/P/P" is.
        const bool inRepository =
            !repository.empty() &&
            normal.rfind(repository.back() == '/' ? repository : repository + "/", 0) == 0;
        // Paths outside the repository go through CheckNewFilePath, and a nonzero result is turned
        // into the error text for that path.
        if (const int refused = inRepository ? 0 : CheckNewFilePath(path); refused != 0) {
            throw QStorageLayerException(CreateFileErrorText(path, refused));
        }
    }
    std::unique_ptr<QFileDataWriter> writer = storage.GetFileStore().CreateProjectFileWriter();
    // Without a writer nothing is written, and the counters stay as they were.
    if (!writer) {
        return false;
    }
    WriteProject(*writer, window, pairs, storage.GetNextNodeId());
    // Only a whole, synced file replaces the old one; the counter follows only then.
    writer->Close();
    // The committed id is set only after Close returns, so a close that throws leaves it
    // unchanged.
    storage.SetCommittedNodeId(storage.GetNextNodeId());
    return true;
}

bool QProjectFile::LoadProject(QFileSystemProjectStorageManager& storage, TfrmMainApp* window,
                               QNodePairList& pairs, QStorageErrorList& /*errors*/) {
    const QProjectFileStore& store = storage.GetFileStore();
    // A missing project file means there is nothing to load, which is reported as false rather
    // than as an error.
    if (!FileExists(store.BuildProjectFilePath(false))) {
        return false;
    }
    std::unique_ptr<QFileDataReader> file = store.OpenProjectFileReader();
    if (!file) {
        return false;
    }
    const LoadResult result = ReadProject(*file, window, pairs);
    file->Close();
    // The file's version is stored even when the file was refused, each int16 part cast to uint16.
    std::array<uint16_t, 4> version{};
    for (size_t i = 0; i < 4; ++i) {
        version[i] = static_cast<uint16_t>(result.m_fileVersion[i]);
    }
    storage.SetFileVersion(version);
    if (result.m_refusal == Refusal::kTooOld) {
        // The opener shows the one box, with this text in place of its own.
        throw QStorageLayerException(kUnsupportedVersionMessage);
    }
    // A file refused as not a project ends here with false.
    if (!result.m_loaded) {
        return false;
    }
    // Both counters take the file's next node id, so new nodes continue after the saved ones.
    storage.SetNextNodeId(result.m_nextNodeId);
    storage.SetCommittedNodeId(result.m_nextNodeId);
    return true;
}

bool QProjectFile::ValidateNodes(QFileSystemProjectStorageManager& storage, QNodePairList& pairs,
                                 QStorageErrorList& /*errors*/) {
    const QProjectFileStore& store = storage.GetFileStore();
    // Without a node table there is nothing to check, and the result is false.
    if (!FileExists(store.BuildStoredFilePath(kStoredNodeTable, false, 0, false))) {
        return false;
    }
    const QNodeTable table = store.ReadNodeTableFile();
    // The counters come from the table, before any node file is read.
    storage.SetNextNodeId(table.m_nextNodeId);
    storage.SetCommittedNodeId(table.m_nextNodeId);
    QNodeIdMap ids;
    const size_t firstPair = pairs.size();
    for (const QNodeTable::Entry& entry : table.m_entries) {
        std::unique_ptr<QFileDataReader> file = store.OpenStoredFileReader(kStoredNodeFile, entry.m_nodeId);
        QProjectFileReader reader(*file);
        // Each stored node file starts with its parent id, four bytes, followed by the node body,
        // read with no parent and no window.
        RequireProjectBytes(reader, 4);
        const uint32_t parentId = reader.ReadU32();
        std::unique_ptr<QNodeMediator> node = m_model.ReadNode(reader, nullptr, nullptr);
        file->Close();
        // The id inside the file and the parent id must both match the table entry. On a mismatch
        // the node is freed by its unique_ptr as the exception leaves.
        if (m_model.GetNodeID(*node) != entry.m_nodeId || parentId != entry.m_parentId) {
            throw QStorageLayerException("One or more files for this project appear to have been corrupted.\n"
                                         "Detected invalid node ID.");
        }
        ids.insert_or_assign(entry.m_nodeId, node.get());
        // Only entries earlier in the table can be found as parents; a parent listed later gives
        // null.
        const auto parent = ids.find(entry.m_parentId);
        pairs.push_back({node.get(), parent == ids.end() ? nullptr : parent->second});
        node.release();
    }
    // Links are resolved for every pair from this table, including its first one, once all nodes
    // are in ids.
    for (size_t i = firstPair; i < pairs.size(); ++i) {
        m_model.ResolveLinks(*pairs[i].m_node, ids);
    }
    return true;
}

} // namespace orv
