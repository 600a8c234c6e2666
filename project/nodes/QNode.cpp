/*
 * Holds one project node's identity, option sets and scan container, writes them as one body and
 * reads such a body back so that a failed read leaves the node as it was. Reading builds copies of
 * every option set, reads the container through ContainerBodyRead (which can undo or commit),
 * checks the size-prefixed link block, and only then takes everything over and hands the link
 * block to the mediator. One node mutex guards both the scan container and its level range source,
 * so every Lock or Acquire call must be paired with an Unlock. Setting the mediator or context
 * passes it on to the container, and replacing the container rebuilds the level range source over
 * it.
 */
#include "project/nodes/QNode.h"

#include "core/QDataReader.h"
#include "core/QDataWriter.h"
#include "core/QDeferredPrompts.h"
#include "core/QException.h"
#include "platform/CLocale.h"
#include "platform/debug/DebugOutput.h"
#include "project/nodes/QNodeMediator.h"
#include "scandata/containers/QContainerLevelRangeSource.h"
#include "scandata/containers/QScanContainer.h"
#include "scandata/scans/QSetupScanCommand.h"

#include <cstddef>
#include <cstring>
#include <memory>
#include <vector>

namespace orv {

namespace {

// Thrown by ReadBody when the link block's size prefix or its count does not fit.
constexpr const char* kCorruptProjectText = "Error#317: Invalid or corrupt project.";

// The mediator data block: a link count, then that many node IDs.
constexpr uint32_t kLinkCountBytes = 4;
// A sound block is therefore 4 + 4 × count bytes: three linked proxies give 4 + 12 = 16 bytes, and
// no links give a 4-byte block holding 0.
constexpr uint32_t kLinkIdBytes = 4;

// Reads a container's part of a node body so that a node whose read fails keeps its container
// exactly as it was. Kinds that hold more than their body (cell records, pictures) are read into a
// scratch container and take the body over only at Commit; the others are read in place, their old
// body kept aside and read back at Undo. Boxes raised by the read are taken back at Undo.
class ContainerBodyRead {
public:
    // The pending prompt count is taken first, so that Undo can drop only the prompts this read
    // raised. With a null container the object does nothing at all.
    ContainerBodyRead(QScanContainer* container, bool hasExtension)
        : m_container(container), m_hasExtension(hasExtension),
          m_promptsBefore(QDeferredPrompts::GetPendingCount()) {
        if (m_container == nullptr) {
            return;
        }
        // A non-null scratch means the read goes into the scratch and the node's container stays
        // untouched until Commit; otherwise the container is read in place and its current state
        // is saved below.
        m_scratch = m_container->CreateBodyScratch();
        if (m_scratch != nullptr) {
            return;
        }
        // Read overwrites the extension flag before reading, so the old flag is kept for Undo.
        m_hadExtension = m_container->GetSetupScanCommand().HasExtension();
        // The serialized old body, read back by Undo to restore an in-place container.
        m_oldBody = BodyOf(*m_container);
    }

    void Read(QDataReader& reader) {
        QScanContainer* target = m_scratch != nullptr ? m_scratch.get() : m_container;
        if (target != nullptr) {
            // The flag is set before ReadBody because it decides the layout the body is read with.
            target->GetSetupScanCommand().SetHasExtension(m_hasExtension);
            target->ReadBody(reader);
        }
    }

    // Hands a body read into the scratch container to the node's container.
    void Commit() {
        // An in-place read already left the body in the container, so there is nothing to hand
        // over.
        if (m_scratch == nullptr) {
            return;
        }
        // The scratch's body is serialized and read into the node's container, so only the body
        // passes over.
        const std::vector<uint8_t> body = BodyOf(*m_scratch);
        m_container->GetSetupScanCommand().SetHasExtension(m_hasExtension);
        QCharArrayDataReader reader(body.data(), static_cast<uint32_t>(body.size()));
        m_container->ReadBody(reader);
    }

    // Drops the prompts raised since construction. A scratch read never touched the container, so
    // only the prompts need undoing; an in-place read gets its old flag and body back.
    void Undo() {
        QDeferredPrompts::DiscardFrom(m_promptsBefore);
        if (m_container == nullptr || m_scratch != nullptr) {
            return;
        }
        m_container->GetSetupScanCommand().SetHasExtension(m_hadExtension);
        QCharArrayDataReader reader(m_oldBody.data(), static_cast<uint32_t>(m_oldBody.size()));
        m_container->ReadBody(reader);
        // Reading the old body back can itself queue prompts, so these are dropped a second time.
        QDeferredPrompts::DiscardFrom(m_promptsBefore);
    }

private:
    // Two passes: a counting writer sizes the buffer, then the same body is written into it. A
    // 120-byte body gives m_count 120 and a 120-byte vector.
    static std::vector<uint8_t> BodyOf(const QScanContainer& container) {
        QCharCounterDataWriter counter;
        container.WriteBody(counter);
        std::vector<uint8_t> bytes(counter.m_count);
        QCharArrayDataWriter writer(bytes.data(), counter.m_count);
        container.WriteBody(writer);
        return bytes;
    }

    QScanContainer* m_container;
    bool m_hasExtension;
    std::size_t m_promptsBefore;
    std::unique_ptr<QScanContainer> m_scratch;
    bool m_hadExtension = true;
    std::vector<uint8_t> m_oldBody;
};

} // namespace

// Gives these option sets their owning node before the default probe patterns are set.
QNode::QNode() {
    m_scanOptions.SetOwner(this);
    m_firstProbePattern.SetOwner(this);
    m_secondProbePattern.SetOwner(this);
    m_attenuator.SetOwner(this);
    m_spectralDisplay.SetOwner(this);
    m_spatialDisplay.SetOwner(this);
    m_ipAddress.SetOwner(this);
    m_ssSpectralView.SetOwner(this);
    m_ssSpatialView.SetOwner(this);
    m_note.SetOwner(this);
    m_overlay.SetOwner(this);
    m_scriptingDisplay.SetOwner(this);
    m_cablesSpectralView.SetOwner(this);
    m_currentClamp.SetOwner(this);
    m_cableScan.SetOwner(this);
    m_standLine.SetOwner(this);
    m_amplifier.SetOwner(this);
    m_wordReport.SetOwner(this);
    m_ambientScan.SetOwner(this);
    SetDefaultProbePatterns();
}

// The level range source is built over the container, so it is released before the container it
// refers to.
QNode::~QNode() {
    OutputDebugString("Deleting Node with name:  Begin\nName: " + m_strName +
                      " and ID: " + FormatC("%u", m_nID) + ". \n");
    m_pLevelRangeSource.reset();
    m_pScanContainer.reset();
    OutputDebugString("Deleting Node with name: End\n");
}

// The first pattern is cleared and gets a 3 × 3 grid: rows 6, 14 and 22 crossed with columns 9, 19
// and 29, which is nine probes.
void QNode::SetDefaultProbePatterns() {
    // Nine single probes spread over the board.
    QProbeScanPattern first = m_firstProbePattern.GetPattern();
    first.SetAllProbes(0);
    for (int row : {6, 14, 22}) {
        for (int column : {9, 19, 29}) {
            first.SetProbeAt(row, column, 1);
        }
    }
    m_firstProbePattern.SetPattern(first);

    // One block of probes in the upper left part of the board.
    QProbeScanPattern second = m_secondProbePattern.GetPattern();
    second.SetAllProbes(0);
    second.SetProbeInRange(5, 5, 15, 25, 1);
    m_secondProbePattern.SetPattern(second);
}

QOptionMediator* QNode::GetMediator() const {
    return m_pMediator;
}

// Keeps the container's mediator the same as the node's. A node without a container only records
// it.
void QNode::SetMediator(QNodeMediator* mediator) {
    m_pMediator = mediator;
    if (m_pScanContainer != nullptr) {
        m_pScanContainer->SetMediator(mediator);
    }
}

// The old level range source refers to the old container, which the move below destroys, so the
// source is reset first. A null container leaves the node with no source.
void QNode::SetScanContainer(std::unique_ptr<QScanContainer> container) {
    m_pLevelRangeSource.reset();
    m_pScanContainer = std::move(container);
    if (m_pScanContainer != nullptr) {
        m_pScanContainer->SetMediator(m_pMediator);
        m_pScanContainer->SetContext(m_pContext);
        m_pLevelRangeSource = std::make_unique<QContainerLevelRangeSource>(*m_pScanContainer);
    }
}

// Passed on at once, and SetScanContainer passes it to any later container.
void QNode::SetContext(QNodeContainer* context) {
    m_pContext = context;
    if (m_pScanContainer != nullptr) {
        m_pScanContainer->SetContext(context);
    }
}

// Returns with the node mutex held, even when the source is null; the caller must call
// UnlockLevelRangeSource. The container shares this mutex, so holding one blocks the other.
QLevelRangeSource* QNode::LockLevelRangeSource() {
    m_mutex.Lock();
    return m_pLevelRangeSource.get();
}

void QNode::UnlockLevelRangeSource() {
    m_mutex.Unlock();
}

QScanContainer* QNode::LockScanContainer() {
    m_mutex.Lock();
    return m_pScanContainer.get();
}

// The qualified call skips any override of LockScanContainer, so this always locks this node's
// mutex.
QScanContainer* QNode::AcquireScanContainer() {
    return QNode::LockScanContainer();
}

void QNode::UnlockScanContainer() {
    m_mutex.Unlock();
}

// The container comes back with the node mutex still held by AcquireScanContainer, together with
// the node's kind lock.
QHeldScanContainer QNode::AcquireHeldScanContainer() {
    QScanContainer* container = AcquireScanContainer();
    return {container, &m_kindLock};
}

void QNode::MatchContainerExtension() const {
    // The set-up command inside the container carries its extension fields exactly when the scan
    // settings do, so that both are written and read with the same layout.
    if (m_pScanContainer != nullptr) {
        m_pScanContainer->GetSetupScanCommand().SetHasExtension(m_scanOptions.HasExtension());
    }
}

// The field order here must match ReadBody step for step. The probe patterns through the container
// are written under the node mutex, with the extension flag matched first so that the container is
// written in the layout the scan settings announce.
void QNode::WriteBody(QDataWriter& writer) const {
    writer.WriteU32(m_nID);
    WriteString(writer, m_strName);
    writer.WriteU8(m_bSettingsCopied);
    writer.WriteU32(m_nSettingsSourceID);
    WriteString(writer, m_strLabel);
    m_scanOptions.WriteBody(writer);
    {
        QLockGuard lock(m_mutex);
        MatchContainerExtension();
        m_firstProbePattern.WriteBody(writer);
        m_secondProbePattern.WriteBody(writer);
        m_attenuator.WriteBody(writer);
        m_spectralDisplay.WriteBody(writer);
        m_spatialDisplay.WriteBody(writer);
        if (m_pScanContainer != nullptr) {
            m_pScanContainer->WriteBody(writer);
        }
    }
    m_ssSpectralView.WriteBody(writer);
    m_ssSpatialView.WriteBody(writer);
    m_note.WriteBody(writer);
    m_overlay.WriteBody(writer);
    m_analyzer.WriteBody(writer);
    m_ipAddress.WriteBody(writer);
    m_scriptingDisplay.WriteBody(writer);
    m_cablesSpectralView.WriteBody(writer);
    m_currentClamp.WriteBody(writer);
    m_cableScan.WriteBody(writer);
    m_standLine.WriteBody(writer);
    m_amplifier.WriteBody(writer);
    m_wordReport.WriteBody(writer);
    m_ambientScan.WriteBody(writer);
    m_antennaScan.WriteBody(writer);
    m_nearFieldAmbient.WriteBody(writer);
    m_antennaPosition.WriteBody(writer);
    m_farFieldAmbient.WriteBody(writer);
    m_differentRange.WriteBody(writer);
    m_autoSpatials.WriteBody(writer);

    // A node without a mediator has no reference nodes linked to it.
    if (m_pMediator == nullptr) {
        // The same bytes a mediator with no links writes: a 4-byte size, then a count of 0, which
        // ReadBody accepts.
        writer.WriteU32(kLinkCountBytes);
        writer.WriteU32(0);
    } else {
        // The mediator's block is sized first, filled into a buffer of that size, and written
        // behind its size, so that a reader can check the size and take the block whole.
        const uint32_t size = m_pMediator->GetDataSize();
        std::vector<uint8_t> data(size);
        QCharArrayDataWriter dataWriter(data.data(), size);
        m_pMediator->WriteData(dataWriter);
        writer.WriteU32(size);
        writer.Write(data.data(), size);
    }
    WriteBodyTail(writer);
}

// Identity fields go into locals as well and are assigned only after the whole body was read.
void QNode::ReadBody(QDataReader& reader) {
    // Everything is read into copies first and taken over only when the whole body, with a sound
    // link block, has been read: a failed read leaves the node as it was.
    std::string name;
    std::string label;
    const uint32_t id = reader.ReadU32();
    ReadString(reader, name);
    const uint8_t settingsCopied = reader.ReadU8();
    const uint32_t settingsSourceId = reader.ReadU32();
    ReadString(reader, label);

    // Each copy starts from the current values, so a read that leaves parts of an option set
    // untouched keeps them. Overlay options are copied with CopyFrom here and again when taken
    // over.
    QScanOptions scanOptions(m_scanOptions);
    scanOptions.ReadBody(reader);
    QProbeScanPatternOptions firstProbePattern(m_firstProbePattern);
    QProbeScanPatternOptions secondProbePattern(m_secondProbePattern);
    QAttenuatorOptions attenuator(m_attenuator);
    QSpectralDisplayOptions spectralDisplay(m_spectralDisplay);
    QSpatialDisplayOptions spatialDisplay(m_spatialDisplay);
    QSSSpectralViewOptions ssSpectralView(m_ssSpectralView);
    QSSSpatialViewOptions ssSpatialView(m_ssSpatialView);
    QNoteOptions note(m_note);
    QOverlayOptions overlay;
    overlay.CopyFrom(m_overlay);
    QAnalyzerOptions analyzer(m_analyzer);
    QIPAddressOptions ipAddress(m_ipAddress);
    QSpectralScriptingDisplayOptions scriptingDisplay(m_scriptingDisplay);
    QCablesSpectralViewOptions cablesSpectralView(m_cablesSpectralView);
    QCurrentClampModuleOptions currentClamp(m_currentClamp);
    QCableScanOptions cableScan(m_cableScan);
    QSpectralStandLineOptions standLine(m_standLine);
    QAmplifierAntennuatorOptions amplifier(m_amplifier);
    QWordReportOptions wordReport(m_wordReport);
    QAmbientScanOptions ambientScan(m_ambientScan);
    QAntennaScanOptions antennaScan(m_antennaScan);
    QNearFieldAmbientScanOptions nearFieldAmbient(m_nearFieldAmbient);
    QAntennaPositionScanOptions antennaPosition(m_antennaPosition);
    QFarFieldAmbientScanOptions farFieldAmbient(m_farFieldAmbient);
    QDifferentRangeScanModuleOptions differentRange(m_differentRange);
    QAutoSpatialsOptions autoSpatials(m_autoSpatials);
    std::vector<uint8_t> linkBlock;

    firstProbePattern.ReadBody(reader);
    secondProbePattern.ReadBody(reader);
    attenuator.ReadBody(reader);
    spectralDisplay.ReadBody(reader);
    spatialDisplay.ReadBody(reader);
    {
        // The container is read under the node's lock, so that a failure further on leaves it as
        // it was.
        QLockGuard lock(m_mutex);
        // Chooses between a scratch read and an in-place read while the mutex is held, so no other
        // thread sees a half-read container.
        ContainerBodyRead containerRead(m_pScanContainer.get(), scanOptions.HasExtension());
        try {
            containerRead.Read(reader);
            ssSpectralView.ReadBody(reader);
            ssSpatialView.ReadBody(reader);
            note.ReadBody(reader);
            overlay.ReadBody(reader);
            analyzer.ReadBody(reader);
            ipAddress.ReadBody(reader);
            scriptingDisplay.ReadBody(reader);
            cablesSpectralView.ReadBody(reader);
            currentClamp.ReadBody(reader);
            cableScan.ReadBody(reader);
            standLine.ReadBody(reader);
            amplifier.ReadBody(reader);
            wordReport.ReadBody(reader);
            ambientScan.ReadBody(reader);
            antennaScan.ReadBody(reader);
            nearFieldAmbient.ReadBody(reader);
            antennaPosition.ReadBody(reader);
            farFieldAmbient.ReadBody(reader);
            differentRange.ReadBody(reader);
            autoSpatials.ReadBody(reader);

            // The size must cover the 4-byte count and must not exceed the bytes left, both
            // checked before the buffer is allocated.
            const uint32_t size = reader.ReadU32();
            if (size < kLinkCountBytes || size > reader.GetRemaining()) {
                throw QIOException(kCorruptProjectText);
            }
            linkBlock.resize(size);
            reader.Read(linkBlock.data(), size);
            uint32_t linkCount = 0;
            // The count is the block's first four bytes, in host byte order.
            std::memcpy(&linkCount, linkBlock.data(), sizeof(linkCount));
            // Computed in 64 bits so a huge count cannot wrap. With count 0x40000000, 4 × count
            // wraps to 0 in 32 bits and a 4-byte block would pass; in 64 bits it gives 4294967300,
            // which is not 4, so the read fails.
            if (static_cast<uint64_t>(size) !=
                kLinkCountBytes + static_cast<uint64_t>(kLinkIdBytes) * linkCount) {
                throw QIOException(kCorruptProjectText);
            }
            // The tail is read inside the try block, so a failure there also undoes the container
            // read.
            ReadBodyTail(reader);
            // Reached only when every field and the link block have been read.
            containerRead.Commit();
        } catch (...) {
            // Restores the container and drops prompts raised by the read, then rethrows the same
            // exception to the caller.
            containerRead.Undo();
            throw;
        }
    }

    // Only reached after a complete read; from here on the node's own fields change.
    m_nID = id;
    m_strName = std::move(name);
    m_bSettingsCopied = settingsCopied;
    m_nSettingsSourceID = settingsSourceId;
    m_strLabel = std::move(label);
    m_scanOptions = scanOptions;
    m_firstProbePattern = firstProbePattern;
    m_secondProbePattern = secondProbePattern;
    m_attenuator = attenuator;
    m_spectralDisplay = spectralDisplay;
    m_spatialDisplay = spatialDisplay;
    m_ssSpectralView = ssSpectralView;
    m_ssSpatialView = ssSpatialView;
    m_note = note;
    m_overlay.CopyFrom(overlay);
    m_analyzer = analyzer;
    m_ipAddress = ipAddress;
    m_scriptingDisplay = scriptingDisplay;
    m_cablesSpectralView = cablesSpectralView;
    m_currentClamp = currentClamp;
    m_cableScan = cableScan;
    m_standLine = standLine;
    m_amplifier = amplifier;
    m_wordReport = wordReport;
    m_ambientScan = ambientScan;
    m_antennaScan = antennaScan;
    m_nearFieldAmbient = nearFieldAmbient;
    m_antennaPosition = antennaPosition;
    m_farFieldAmbient = farFieldAmbient;
    m_differentRange = differentRange;
    m_autoSpatials = autoSpatials;
    // Takes over what ReadBodyTail read, in the same commit step as the option sets.
    CommitBodyTail();

    // Without a mediator the checked link block is dropped; otherwise the mediator reads the count
    // and the IDs from it.
    if (m_pMediator != nullptr) {
        QCharArrayDataReader blockReader(linkBlock.data(), static_cast<uint32_t>(linkBlock.size()));
        m_pMediator->ReadData(blockReader);
    }
}

// A size costs one full serialization, the mediator's link block included.
uint32_t QNode::GetBodySize() const {
    // Several option kinds report sizes that differ from what they write: count the real bytes.
    QCharCounterDataWriter counter;
    WriteBody(counter);
    return counter.m_count;
}

void QNode::CopyOptionsFrom(QNode& other) {
    // Copying a node onto itself is skipped.
    if (&other == this) {
        return;
    }
    // Name and label are copied, but the node ID and settings-source fields stay the node's own.
    // Some option sets take ResetOnCopy instead of CopyFrom.
    m_strName = other.m_strName;
    m_attenuator.CopyFrom(other.m_attenuator);
    m_scanOptions.CopyFrom(other.m_scanOptions);
    m_firstProbePattern.CopyFrom(other.m_firstProbePattern);
    m_secondProbePattern.CopyFrom(other.m_secondProbePattern);
    m_spectralDisplay.CopyFrom(other.m_spectralDisplay);
    m_spatialDisplay.CopyFrom(other.m_spatialDisplay);
    m_ssSpectralView.CopyFrom(other.m_ssSpectralView);
    m_ssSpatialView.ResetOnCopy(other.m_ssSpatialView);
    m_note.CopyFrom(other.m_note);
    m_overlay.CopyFrom(other.m_overlay);
    m_analyzer.CopyFrom(other.m_analyzer);
    m_ipAddress.CopyFrom(other.m_ipAddress);
    m_scriptingDisplay.CopyFrom(other.m_scriptingDisplay);
    m_currentClamp.ResetOnCopy(other.m_currentClamp);
    m_cableScan.ResetOnCopy(other.m_cableScan);
    m_standLine.ResetOnCopy(other.m_standLine);
    m_amplifier.ResetOnCopy(other.m_amplifier);
    m_ambientScan.ResetOnCopy(other.m_ambientScan);
    m_differentRange.CopyFrom(other.m_differentRange);
    m_autoSpatials.CopyFrom(other.m_autoSpatials);
    m_strLabel = other.m_strLabel;
}

void QNode::SyncOptionsFromParent() {
    // Twelve option sets are synchronised here; the other option sets are not touched.
    m_scanOptions.SyncFromNode();
    m_firstProbePattern.SyncFromNode();
    m_secondProbePattern.SyncFromNode();
    m_spectralDisplay.SyncFromNode();
    m_spatialDisplay.SyncFromNode();
    m_attenuator.SyncFromNode();
    m_ssSpectralView.SyncFromNode();
    m_ssSpatialView.SyncFromNode();
    m_note.SyncFromNode();
    m_overlay.SyncFromNode();
    m_ipAddress.SyncFromNode();
    m_analyzer.SyncFromNode();
}

std::unique_ptr<QNodeCommandState> QNode::CreateCommandState() {
    // The state keeps the mediator the node has now, which may be null.
    return std::make_unique<QNodeCommandState>(m_pMediator);
}

void QNode::SetCommandsEnabled(QNodeCommandState& state, bool enabled) {
    state.m_commandsEnabled = enabled ? 1 : 0;
}

void QNode::RefreshAttenuatorValue(QNodeCommandState& state) {
    // Walks from the state's mediator to its node and that node's attenuator options; a null at
    // any step leaves the stored value unchanged.
    QOptionMediator* mediator = state.m_pMediator;
    QOptionNode* node = mediator == nullptr ? nullptr : mediator->GetNode();
    const QAttenuatorOptions* attenuator = node == nullptr ? nullptr : node->GetAttenuatorOptions();
    if (attenuator != nullptr) {
        state.m_attenuatorValue = attenuator->GetValueRecord().m_valueInt;
    }
}

} // namespace orv
