/*
 * Stands between one project node and the rest of the program. Queries and option sets go to the
 * owned QNode, with fixed defaults when no node is set, and each scan container handed out is
 * stamped with this mediator. During a run, TakeTransportContainer counts records and peaks since
 * the last set-up, and UpdateInformationWithTicket reads those counts. It copies the received scan
 * and posts the copy to the user-interface thread. There, the hidden NotificationTarget calls
 * ListReceivedScan, which adds the scan as a new one or as a replacement and remembers its ID for
 * CompleteListedScan. The mediator also keeps the proxies linked to it and writes and reads their
 * node IDs.
 */
#include "project/nodes/QFundamentalNodeMediator.h"

#include "core/QDataReader.h"
#include "core/QDataWriter.h"
#include "core/QException.h"
#include "core/QScanOptions.h"
#include "core/TypeIds.h"
#include "platform/log/InformationLog.h"
#include "project/nodes/QNode.h"
#include "project/nodes/QNodeContainer.h"
#include "project/nodes/QReceivedScanCopy.h"
#include "project/nodes/QScanDescription.h"
#include "project/nodes/QScanEngineLink.h"
#include "project/nodes/QScanOptionSnapshot.h"
#include "project/windowinterfaces/QMainFrame.h"
#include "scandata/containers/QContainerNodeMediator.h"
#include "scandata/containers/QParentClampLink.h"
#include "scandata/containers/QScanContainer.h"
#include "scandata/containers/QTransportContainer.h"
#include "scandata/display/CHandHeldProbeScanData.h"
#include "scandata/display/CSpatialScanData.h"
#include "scandata/display/CSpectralScanData.h"
#include "scandata/display/CSpectralSpatialScanData.h"

#include <algorithm>
#include <utility>

namespace orv {

namespace {

// A received scan travelling to the user-interface thread; freed with its message when the
// mediator is gone before it is handled.
struct ReceivedScanPayload final : MessagePayload {
    // Takes sole ownership of the copy, so exactly one handler (or the message's destruction) ends
    // its life.
    explicit ReceivedScanPayload(std::unique_ptr<QReceivedScanCopy> copy) : m_Copy(std::move(copy)) {}
    std::unique_ptr<QReceivedScanCopy> m_Copy;
};

} // namespace

// The hidden window of the mediator: it receives the two notifications on the user-interface
// thread. Its pointer back to the mediator is cleared before the mediator goes, and what is still
// queued for it is dropped with it.
class QFundamentalNodeMediator::NotificationTarget : public MessageTarget {
public:
    // Messages posted through this target are handled on the given thread; the owner pointer is
    // not owned and is only cleared by Detach.
    NotificationTarget(MessageThread& thread, QFundamentalNodeMediator* owner)
        : MessageTarget(thread), m_pOwner(owner) {}
    void Detach() { m_pOwner = nullptr; }

protected:
    // Always returns 0. Once detached, every message is dropped unhandled, including a queued
    // received-scan payload, which is freed with the message.
    int64_t HandleMessage(Message& message) override {
        if (m_pOwner == nullptr) {
            return 0;
        }
        if (message.id == kShowNewestScan) {
            // The pending flag is cleared before the showing, so that a request arriving while the
            // scan is shown posts a fresh message instead of being swallowed by the flag.
            m_pOwner->m_bShowNewestPending.store(0);
            m_pOwner->ShowNewestScan(static_cast<uint16_t>(message.wParam));
        } else if (message.id == kOptionsChanged) {
            m_pOwner->HandleOptionsChanged(message.lParam);
        } else if (message.id == kEnableScanPages) {
            m_pOwner->EnableScanPages();
        } else if (message.id == kListReceivedScan) {
            // Only a ReceivedScanPayload is listed; a message of this id with any other payload or
            // none is ignored.
            if (auto* received = dynamic_cast<ReceivedScanPayload*>(message.payload.get())) {
                m_pOwner->ListReceivedScan(*received->m_Copy);
            }
        }
        return 0;
    }

private:
    QFundamentalNodeMediator* m_pOwner;
};

// The target is made bound to this mediator; mainFrame may be null, which IsBusy allows for.
QFundamentalNodeMediator::QFundamentalNodeMediator(MessageThread& userInterfaceThread, QMainFrame* mainFrame)
    : m_pTarget(std::make_unique<NotificationTarget>(userInterfaceThread, this)), m_pMainFrame(mainFrame) {}

QFundamentalNodeMediator::~QFundamentalNodeMediator() {
    // The scan run's pins and the worker first, so that nothing reaches the node or posts while
    // the rest goes.
    Retire();
    // Each proxy leaves the set as it unlinks; a copy keeps the walk valid, and a proxy is unlinked
    // whatever it is doing (even while its scan runs through this mediator).
    for (QNodeMediator* proxy : GetLinkedProxies()) {
        proxy->Unlink();
    }
    // The command state was made by the node (GetCommandState), so it goes before the node it came
    // from.
    m_linkedProxies.clear();
    m_pCommandState.reset();
    m_pNode.reset();
    // Detaching before the reset makes any handling that still reaches the target return without
    // touching this half-destroyed mediator.
    m_pTarget->Detach();
    m_pTarget.reset();
}

// The maker captures the thread by reference, so the thread must outlive the maker and every
// mediator it makes.
QNodeFactory::FundamentalMediatorMaker QFundamentalNodeMediator::MakeMaker(MessageThread& userInterfaceThread,
                                                                           QMainFrame* mainFrame) {
    return [&userInterfaceThread, mainFrame]() -> std::unique_ptr<QNodeMediator> {
        return std::make_unique<QFundamentalNodeMediator>(userInterfaceThread, mainFrame);
    };
}

// --- Notifications ---

void QFundamentalNodeMediator::PostNotification(uint16_t kind) {
    // One pending showing is enough: it shows the newest scan, whichever packet asked for it.
    if (m_bShowNewestPending.exchange(1) != 0) {
        return;
    }
    // When the post fails the flag is reset; otherwise it would stay set and no later packet could
    // ever post a showing again.
    if (!m_pTarget->Post(kShowNewestScan, kind, 0)) {
        m_bShowNewestPending.store(0);
    }
}

// The changed kinds travel in lParam; the result tells the caller whether the message was queued.
bool QFundamentalNodeMediator::PostOptionsChanged(int64_t changedKinds) {
    return m_pTarget->Post(kOptionsChanged, 0, changedKinds);
}

void QFundamentalNodeMediator::PostEnableScanPages() {
    m_pTarget->Post(kEnableScanPages);
}

// Only the selection-options bit matters here; without a node nothing is cleared.
void QFundamentalNodeMediator::HandleOptionsChanged(int64_t changedKinds) {
    if ((changedKinds & kSelectionOptionsBit) == 0 || m_pNode == nullptr) {
        return;
    }
    // The cells and buckets picked in the spectral/spatial views belong to the data they were picked
    // on; the words are only touched when something was cleared.
    QSSSpatialViewOptions& spatial = *m_pNode->GetSSSpatialViewOptions();
    // The pattern is edited as a copy and stored back through SetPattern, with the view mode reset
    // only when some probe was on.
    QProbeScanPattern pattern = spatial.m_cellPattern;
    if (pattern.HasProbeOn()) {
        pattern.SetAllProbes(0);
        spatial.SetPattern(pattern);
        spatial.m_viewMode = 0;
    }
    QSSSpectralViewOptions& spectral = *m_pNode->GetSSSpectralViewOptions();
    // The buckets are copied out first so the emptiness test and the clearing work on a list this
    // method owns.
    QFrequencyBucketList buckets;
    buckets.Assign(spectral.GetFrequencyBuckets());
    if (!buckets.IsEmpty()) {
        buckets.Clear();
        spectral.SetFrequencyBuckets(buckets);
        spectral.m_viewMode = 0;
    }
}

// --- The node ---

bool QFundamentalNodeMediator::IsScanning() {
    // True only while this mediator is the one the scan run goes through.
    return GetScanningMediator() == this;
}

bool QFundamentalNodeMediator::IsBusy() {
    QScanEngineLink* link = m_pMainFrame != nullptr ? m_pMainFrame->GetScanEngineLink() : nullptr;
    return link != nullptr && link->IsCommandAllowed(kRunCommand);
}

// The command state belongs to the node being replaced, so it is dropped; GetCommandState makes a
// new one from the new node when next asked.
void QFundamentalNodeMediator::SetNode(std::unique_ptr<QNode> node) {
    m_pCommandState.reset();
    m_pNode = std::move(node);
}

// Made lazily on first request and kept until SetNode or destruction; null while no node is set.
QNodeCommandState* QFundamentalNodeMediator::GetCommandState() {
    if (m_pCommandState == nullptr && m_pNode != nullptr) {
        m_pCommandState = m_pNode->CreateCommandState();
    }
    return m_pCommandState.get();
}

std::string QFundamentalNodeMediator::GetName() {
    return m_pNode != nullptr ? m_pNode->GetName() : std::string();
}

void QFundamentalNodeMediator::SetName(const std::string& name) {
    if (m_pNode != nullptr) {
        m_pNode->SetName(name);
    }
}

std::string QFundamentalNodeMediator::GetLabel() {
    return m_pNode != nullptr ? m_pNode->GetLabel() : std::string();
}

void QFundamentalNodeMediator::SetLabel(const std::string& label) {
    if (m_pNode != nullptr) {
        m_pNode->SetLabel(label);
    }
}

uint32_t QFundamentalNodeMediator::GetNodeID() {
    // QNodeFactory::kNoNodeId stands for the absent node.
    return m_pNode != nullptr ? m_pNode->GetID() : QNodeFactory::kNoNodeId;
}

void QFundamentalNodeMediator::GetTopLevelMenuItems(std::vector<std::string>& items) {
    if (m_pNode != nullptr) {
        m_pNode->GetTopLevelMenuItems(items);
    }
}

void QFundamentalNodeMediator::GetAddMenuItems(std::vector<std::string>& items) {
    if (m_pNode != nullptr) {
        m_pNode->GetAddMenuItems(items);
    }
}

void QFundamentalNodeMediator::GetViewMenuItems(std::vector<std::string>& items) {
    if (m_pNode != nullptr) {
        m_pNode->GetViewMenuItems(items);
    }
}

void QFundamentalNodeMediator::GetRunMenuItems(std::vector<std::string>& items) {
    if (m_pNode != nullptr) {
        m_pNode->GetRunMenuItems(items);
    }
}

int32_t QFundamentalNodeMediator::GetImageIndex() {
    // -1 when there is no node.
    return m_pNode != nullptr ? m_pNode->GetImageIndex() : -1;
}

// The child's effective node is asked for here, whereas GetLinkMode uses the other mediator's
// plain node; a null child is refused.
bool QFundamentalNodeMediator::CanAcceptChild(uint32_t word, QNodeMediator* child) {
    if (m_pNode == nullptr || child == nullptr) {
        return false;
    }
    QNode* childNode = child->GetEffectiveNode();
    return childNode != nullptr && m_pNode->CanAcceptChild(word, childNode);
}

// 0 without a node or without the other mediator.
int32_t QFundamentalNodeMediator::GetLinkMode(uint32_t word, QNodeMediator* other) {
    if (m_pNode == nullptr || other == nullptr) {
        return 0;
    }
    return m_pNode->GetLinkMode(word, other->GetNode());
}

int32_t QFundamentalNodeMediator::GetViewKind() {
    return m_pNode != nullptr ? m_pNode->GetViewKind() : 0;
}

// --- Option sets: the node's members; null without a node ---

#define ORV_NODE_OPTION(Type, Getter)                                                                        \
    Type* QFundamentalNodeMediator::Getter() {                                                               \
        return m_pNode != nullptr ? m_pNode->Getter() : nullptr;                                             \
    }

// Each getter hands out the node's own option set (not a copy), or null when no node is set.
ORV_NODE_OPTION(QScanOptions, GetScanOptions)
ORV_NODE_OPTION(QProbeScanPatternOptions, GetFirstProbePatternOptions)
ORV_NODE_OPTION(QProbeScanPatternOptions, GetSecondProbePatternOptions)
ORV_NODE_OPTION(QSpectralDisplayOptions, GetSpectralDisplayOptions)
ORV_NODE_OPTION(QAttenuatorOptions, GetAttenuatorOptions)
ORV_NODE_OPTION(QSpatialDisplayOptions, GetSpatialDisplayOptions)
ORV_NODE_OPTION(QAnalyzerOptions, GetAnalyzerOptions)
ORV_NODE_OPTION(QIPAddressOptions, GetIPAddressOptions)
ORV_NODE_OPTION(QSSSpectralViewOptions, GetSSSpectralViewOptions)
ORV_NODE_OPTION(QSSSpatialViewOptions, GetSSSpatialViewOptions)
ORV_NODE_OPTION(QNoteOptions, GetNoteOptions)
ORV_NODE_OPTION(QOverlayOptions, GetOverlayOptions)
ORV_NODE_OPTION(QSpectralScriptingDisplayOptions, GetSpectralScriptingDisplayOptions)
ORV_NODE_OPTION(QCableScanOptions, GetCableScanOptions)
ORV_NODE_OPTION(QCurrentClampModuleOptions, GetCurrentClampModuleOptions)
ORV_NODE_OPTION(QAmplifierAntennuatorOptions, GetAmplifierAntennuatorOptions)
ORV_NODE_OPTION(QCablesSpectralViewOptions, GetCablesSpectralViewOptions)
ORV_NODE_OPTION(QSpectralStandLineOptions, GetSpectralStandLineOptions)
ORV_NODE_OPTION(QWordReportOptions, GetWordReportOptions)
ORV_NODE_OPTION(QAmbientScanOptions, GetAmbientScanOptions)
ORV_NODE_OPTION(QAntennaScanOptions, GetAntennaScanOptions)
ORV_NODE_OPTION(QAntennaScanModuleOptions, GetAntennaScanModuleOptions)
ORV_NODE_OPTION(QDifferentRangeScanModuleOptions, GetDifferentRangeScanModuleOptions)
ORV_NODE_OPTION(QAntennaPositionScanOptions, GetAntennaPositionScanOptions)
ORV_NODE_OPTION(QNearFieldAmbientScanOptions, GetNearFieldAmbientScanOptions)
ORV_NODE_OPTION(QFarFieldAmbientScanOptions, GetFarFieldAmbientScanOptions)
ORV_NODE_OPTION(QAutoSpatialsOptions, GetAutoSpatialsOptions)

#undef ORV_NODE_OPTION

// --- Scan container ---

void QFundamentalNodeMediator::StoreScanData(QProjectStorageManager& storage) {
    if (m_pNode != nullptr) {
        m_pNode->StoreScanData(storage);
    }
}

// Options are copied only between two distinct nodes of the same type id; any other pairing leaves
// this node untouched.
void QFundamentalNodeMediator::TakeSettingsFrom(QNodeMediator& other) {
    QNode* source = other.GetNode();
    if (m_pNode == nullptr || source == nullptr || source == m_pNode.get() ||
        source->GetTypeID() != m_pNode->GetTypeID()) {
        return;
    }
    m_pNode->CopyOptionsFrom(*source);
}

// Every container handed out by the three acquire paths carries this mediator; a null container
// passes through unstamped.
void QFundamentalNodeMediator::StampContainer(QScanContainer* container) {
    if (container != nullptr) {
        container->SetMediator(this);
    }
}

QScanContainer* QFundamentalNodeMediator::LockScanContainer() {
    if (m_pNode == nullptr) {
        return nullptr;
    }
    QScanContainer* container = m_pNode->LockScanContainer();
    StampContainer(container);
    return container;
}

QScanContainer* QFundamentalNodeMediator::AcquireScanContainer() {
    if (m_pNode == nullptr) {
        return nullptr;
    }
    QScanContainer* container = m_pNode->AcquireScanContainer();
    StampContainer(container);
    return container;
}

// Without a node an empty held container is returned; its null container is not stamped.
QHeldScanContainer QFundamentalNodeMediator::AcquireHeldScanContainer() {
    if (m_pNode == nullptr) {
        return {};
    }
    QHeldScanContainer held = m_pNode->AcquireHeldScanContainer();
    StampContainer(held.m_Container);
    return held;
}

void QFundamentalNodeMediator::UnlockScanContainer() {
    if (m_pNode != nullptr) {
        m_pNode->UnlockScanContainer();
    }
}

// Returns the container's status, or 0 when no scan container can be acquired. The counters are
// reset by a set-up command, then count records; peaks are given the newest record's number.
// Example: set-up, peaks, record, peaks gives records 1, peaks 1; after a second record and its
// peaks, both are 2.
uint32_t QFundamentalNodeMediator::TakeTransportContainer(std::unique_ptr<QTransportContainer> transport,
                                                          bool mergeMaximum, int32_t* endValue,
                                                          bool mergeAverage) {
    uint32_t status = 0;
    {
        // The braces bound the hold on our own container, so it is released before the parent
        // clamp is reached below.
        QAcquiredScanContainer own(this);
        QScanContainer* container = own.Get();
        if (container == nullptr) {
            return 0;
        }
        if (transport != nullptr) {
            const QTransportContainer& step = *transport;
            if (step.GetSetupScanCommand() != nullptr) {
                m_nRecordsSinceSetup = 0;
                m_nPeaksOfRecord = 0;
            }
            if (step.GetSpectralScan() != nullptr || step.GetSpatialScan() != nullptr ||
                step.GetSpectralSpatialScanComponent() != nullptr || step.GetHandHeldProbeScan() != nullptr) {
                ++m_nRecordsSinceSetup;
            }
            // Peaks handed over with a record, or after it, are that record's; peaks before any
            // record of the set-up are the first one's.
            if (step.GetMeasuredFrequencyData() != nullptr) {
                // With no record yet since the set-up the count is 0, and max makes it 1: the
                // first record.
                m_nPeaksOfRecord = std::max<uint32_t>(m_nRecordsSinceSetup, 1);
            }
        }
        status =
            container->TakeTransportContainer(std::move(transport), mergeMaximum, endValue, mergeAverage);
    }
    // The exchange with the parent clamp takes the parent's lock: never with our own still held.
    if (IsClampChildKind()) {
        QParentClampLink::Synchronise(*this);
    }
    return status;
}

bool QFundamentalNodeMediator::IsRunnable() {
    return m_pNode != nullptr && m_pNode->IsRunnable();
}

bool QFundamentalNodeMediator::CanRunContinuously() {
    return m_pNode != nullptr && m_pNode->CanRunContinuously();
}

// Refreshes the node's attenuator value from the command state, and only when both exist.
void QFundamentalNodeMediator::ReleaseScanData() {
    if (m_pCommandState != nullptr && m_pNode != nullptr) {
        m_pNode->RefreshAttenuatorValue(*m_pCommandState);
    }
}

// True once a command state has been made, whether or not any scan was received.
bool QFundamentalNodeMediator::HasScanData() {
    return m_pCommandState != nullptr;
}

// Ambient scan and cable scan nodes are the kinds that exchange with a parent clamp.
bool QFundamentalNodeMediator::IsClampChildKind() const {
    if (m_pNode == nullptr) {
        return false;
    }
    const uint16_t kind = m_pNode->GetTypeID();
    return kind == kTypeAmbientScanNode || kind == kTypeCableScanNode;
}

// False for other kinds; otherwise the result of the exchange itself.
bool QFundamentalNodeMediator::SynchroniseWithClampParent() {
    return IsClampChildKind() && QParentClampLink::Synchronise(*this);
}

// Only a current clamp module node inside a container pushes the exchange to its children; each
// ambient or cable child is synchronised in turn, and children of other kinds are skipped.
void QFundamentalNodeMediator::SynchroniseClampChildren() {
    if (m_pNode == nullptr || m_pNode->GetTypeID() != kTypeCurrentClampModuleNode ||
        GetContainer() == nullptr) {
        return;
    }
    for (QNodeMediator* child : GetContainer()->GetChildMediators(*this)) {
        QNode* node = child != nullptr ? child->GetNode() : nullptr;
        if (node != nullptr &&
            (node->GetTypeID() == kTypeAmbientScanNode || node->GetTypeID() == kTypeCableScanNode)) {
            QParentClampLink::Synchronise(*child);
        }
    }
}

// --- Linked proxies ---

void QFundamentalNodeMediator::AddLinkedProxy(QNodeMediator& proxy) {
    // A proxy is held once, however often it is added.
    if (std::find(m_linkedProxies.begin(), m_linkedProxies.end(), &proxy) == m_linkedProxies.end()) {
        m_linkedProxies.push_back(&proxy);
    }
}

void QFundamentalNodeMediator::RemoveLinkedProxy(QNodeMediator& proxy) {
    std::erase(m_linkedProxies, &proxy);
}

std::vector<QNodeMediator*> QFundamentalNodeMediator::GetLinkedProxies() const {
    std::vector<QNodeMediator*> proxies = m_linkedProxies;
    // Sorted when asked rather than kept sorted: a proxy's ID may change after it was linked.
    std::stable_sort(proxies.begin(), proxies.end(),
                     [](QNodeMediator* a, QNodeMediator* b) { return a->GetNodeID() < b->GetNodeID(); });
    return proxies;
}

// A 4-byte count plus 4 bytes per proxy ID, matching WriteData; for example 3 proxies give 16
// bytes.
uint32_t QFundamentalNodeMediator::GetDataSize() {
    return 4 + 4 * static_cast<uint32_t>(m_linkedProxies.size());
}

void QFundamentalNodeMediator::WriteData(QDataWriter& writer) {
    // The IDs are written in ascending node-ID order, since GetLinkedProxies sorts them.
    const std::vector<QNodeMediator*> proxies = GetLinkedProxies();
    writer.WriteU32(static_cast<uint32_t>(proxies.size()));
    for (QNodeMediator* proxy : proxies) {
        writer.WriteU32(proxy->GetNodeID());
    }
}

// The IDs are only collected here; the linking is left to whoever calls TakePendingLinks. A second
// read appends to what is still pending.
void QFundamentalNodeMediator::ReadData(QDataReader& reader) {
    const uint32_t count = reader.ReadU32();
    // The node checked the block: exactly `count` IDs follow.
    for (uint32_t i = 0; i < count; ++i) {
        m_pendingLinks.push_back(reader.ReadU32());
    }
}

std::vector<uint32_t> QFundamentalNodeMediator::TakePendingLinks() {
    // Leaves the list empty, so a second call returns nothing until ReadData runs again.
    return std::exchange(m_pendingLinks, {});
}

// --- Scan-data seam ---

bool QFundamentalNodeMediator::GetCompensationSettings(QScanCompensationSettings& out) const {
    // The lookup walks the (non-const) mediator chain to the Preferences node; nothing is changed.
    auto* self = const_cast<QFundamentalNodeMediator*>(this);
    // Returns false, leaving out unchanged, when no Preferences mediator or no spectral display
    // options are found.
    QNodeMediator* preferences = self->GetPreferencesMediator();
    const QSpectralDisplayOptions* options =
        preferences != nullptr ? preferences->GetSpectralDisplayOptions() : nullptr;
    if (options == nullptr) {
        return false;
    }
    out.m_ReferenceLevel = options->m_step;
    out.m_Mode = options->m_modeD;
    out.m_CompensatedRange = options->m_switch4;
    out.m_CorrectionSetName = options->m_text;
    return true;
}

int QFundamentalNodeMediator::GetSpatialDisplayUnit() const {
    // The node's spatial display mode A taken as an int; 0 without a node.
    return m_pNode != nullptr ? static_cast<int>(m_pNode->GetSpatialDisplayOptions()->m_modeA) : 0;
}

int QFundamentalNodeMediator::GetSpectralDisplayUnit() const {
    return m_pNode != nullptr ? static_cast<int>(m_pNode->GetSpectralDisplayOptions()->m_modeA) : 0;
}

void QFundamentalNodeMediator::UpdateInformation(uint32_t flags) {
    // The same as UpdateInformationWithTicket with an empty ticket.
    UpdateInformationWithTicket(flags, {});
}

// Flags are ignored. A failure to format the date is logged and nothing is posted. The copy is
// made while the container is held, and the hold is released before posting. The ticket travels
// with the posted copy; on every early return it is dropped here instead.
void QFundamentalNodeMediator::UpdateInformationWithTicket(uint32_t /*flags*/,
                                                           QScanIntakeCredit::Ticket ticket) {
    std::string date;
    try {
        date = FormatDescriptionDate(CurrentScanDescriptionSource());
    } catch (const QException& error) {
        AddInformationMessage(0, error.m_message);
        return;
    }
    QNode* node = GetNode();
    if (node == nullptr) {
        return;
    }
    const uint16_t kind = node->GetTypeID();
    std::unique_ptr<QReceivedScanCopy> copy;
    {
        QAcquiredScanContainer held(this);
        if (held.Get() == nullptr) {
            return;
        }
        // The last argument is true when the newest record's peaks have arrived. Example: after
        // one record and no peaks, the counts are 1 and 0, so it is false; once its peaks come,
        // both are 1 and it is true.
        copy = CopyReceivedScan(kind, *held.Get(), std::move(date), m_nPeaksOfRecord == m_nRecordsSinceSetup);
    }
    if (copy != nullptr) {
        copy->m_IntakeTicket = std::move(ticket);
        m_pTarget->Post(kListReceivedScan, kind, 0, std::make_unique<ReceivedScanPayload>(std::move(copy)));
    }
}

// Runs on the user-interface thread. A frequencies-only copy completes a scan already listed;
// otherwise the description texts and option snapshot are put on the record before it is added.
void QFundamentalNodeMediator::ListReceivedScan(QReceivedScanCopy& copy) {
    if (copy.m_FrequenciesOnly) {
        CompleteListedScan(copy);
        return;
    }
    const QScanDescription description = BuildScanDescription(copy.m_Date, copy.m_RealTimeAnalyzerFormat);
    // Counted before ReplacesRunScan asks, since that check relies on the count including this
    // scan: the first scan of a run counts 1 and is always listed as new.
    CountScanOfContinuousRun();
    const bool replace = ReplacesRunScan();
    if (copy.m_Spectral) {
        QSpectralScanAddition& addition = *copy.m_Spectral;
        description.PlaceInto(addition.m_Record.m_Texts);
        TakeOptionSnapshot(*this, addition.m_Record);
        int32_t newest = 0;
        // A spectral scan replaces the newest one only when that newest is the scan this run
        // listed; a scan listed since then, or none, makes it new.
        if (replace && GetLastSpectralScanData(newest) != nullptr && newest == m_nReceivedSpectralScanID) {
            addition.m_Record.m_ScanId = newest;
            AddSpectralScanData(std::move(addition), true, true);
            return;
        }
        // A new scan gets the next ID, which is remembered so later replacements and
        // CompleteListedScan find it; the view snapshot is applied only to newly listed scans.
        addition.m_Record.m_ScanId = GetNextSpectralScanID();
        m_nReceivedSpectralScanID = addition.m_Record.m_ScanId;
        AddSpectralScanData(std::move(addition), true, false);
        if (CSpectralScanData* listed = FindSpectralScanData(m_nReceivedSpectralScanID)) {
            ApplyViewSnapshot(*this, *listed);
        }
    } else if (copy.m_Spatial) {
        QSpatialScanAddition& addition = *copy.m_Spatial;
        description.PlaceInto(addition.m_Record.m_Texts);
        TakeOptionSnapshot(*this, addition.m_Record);
        int32_t newest = 0;
        if (replace && GetLastSpatialScanData(newest) != nullptr && newest == m_nReceivedSpatialScanID) {
            addition.m_Record.m_ScanId = newest;
            AddSpatialScanData(std::move(addition), true, true);
            return;
        }
        addition.m_Record.m_ScanId = GetNextSpatialScanID();
        m_nReceivedSpatialScanID = addition.m_Record.m_ScanId;
        AddSpatialScanData(std::move(addition), true, false);
        if (CSpatialScanData* listed = FindSpatialScanData(m_nReceivedSpatialScanID)) {
            ApplyViewSnapshot(*this, *listed);
        }
    } else if (copy.m_Cell) {
        QCellAddition& cell = *copy.m_Cell;
        description.PlaceInto(cell.m_Record.m_Texts);
        TakeOptionSnapshot(*this, cell.m_Record);
        // The first cell opens a new scan; the later ones belong to the scan it opened.
        if (cell.m_CellIndex == 1) {
            // Hand-held and spectral/spatial scans draw their IDs from separate sequences.
            m_nReceivedCellScanID = copy.m_NodeKind == kTypeHandHeldProbeScanNode
                                        ? GetNextHandHeldScanID()
                                        : GetNextSpectralSpatialScanID();
        }
        cell.m_Record.m_ScanId = m_nReceivedCellScanID;
        const bool handHeld = copy.m_NodeKind == kTypeHandHeldProbeScanNode;
        // A scan the user deleted while it ran takes no more cells.
        const bool listed = handHeld ? FindHandHeldProbeScanData(m_nReceivedCellScanID) != nullptr
                                     : FindSpectralSpatialScanData(m_nReceivedCellScanID) != nullptr;
        // The opening cell is always added, whatever is listed; later cells are dropped once their
        // scan is gone.
        if (cell.m_CellIndex != 1 && !listed) {
            return;
        }
        const bool opens = cell.m_CellIndex == 1;
        if (handHeld) {
            AddHandHeldProbeScanData(std::move(cell), true);
        } else {
            AddSpectralSpatialScanData(std::move(cell), true);
        }
        CScanData* listedScan =
            handHeld ? static_cast<CScanData*>(FindHandHeldProbeScanData(m_nReceivedCellScanID))
                     : FindSpectralSpatialScanData(m_nReceivedCellScanID);
        // Only the opening cell applies the view snapshot, so the views are set once per scan
        // rather than per cell.
        if (opens && listedScan != nullptr) {
            ApplyViewSnapshot(*this, *listedScan);
        }
    }
}

// Frequencies-only data are added to the scan this run listed and never open a new one. Cells are
// completed only for spectral/spatial nodes, only with measured frequencies and only while that
// scan is still listed.
void QFundamentalNodeMediator::CompleteListedScan(QReceivedScanCopy& copy) {
    if (copy.m_Spectral) {
        // Only when the newest spectral scan is the one this run listed.
        int32_t newest = 0;
        if (GetLastSpectralScanData(newest) == nullptr || newest != m_nReceivedSpectralScanID) {
            return;
        }
        AddSpectralScanData(std::move(*copy.m_Spectral), true, false);
    } else if (copy.m_Cell && copy.m_NodeKind == kTypeSpectralSpatialScanNode) {
        if (copy.m_Cell->m_MeasuredFrequencies.empty() ||
            FindSpectralSpatialScanData(m_nReceivedCellScanID) == nullptr) {
            return;
        }
        copy.m_Cell->m_Record.m_ScanId = m_nReceivedCellScanID;
        AddSpectralSpatialScanData(std::move(*copy.m_Cell), true);
    }
}

// False, so the scan is listed as new, unless a continuous run is in progress without error and
// this is at least its second scan; then the scan options decide.
bool QFundamentalNodeMediator::ReplacesRunScan() {
    // The first scan of a run is always a new one (the count includes the scan being listed); a Run
    // Once is never replaced. With peak hold on, the container has already merged each sweep into the
    // maxima of the run, so the scan that is replaced keeps accumulating.
    if (!IsContinuousRun() || !IsScanInProgress() || GetScansThisRun() < 2 || HasScanError()) {
        return false;
    }
    const QScanOptions* scanOptions = GetScanOptions();
    return scanOptions != nullptr && scanOptions->IsReplaceDataContinuous();
}

} // namespace orv
