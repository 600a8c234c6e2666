/*
 * Implements a proxy node mediator that owns a mediator of its own and may be linked to one other,
 * non-proxy mediator. Its overrides split three ways: some always go to the own mediator, some go
 * to the target when linked and otherwise to the own mediator, and some go only to the target,
 * with a fallback when unlinked. Linking registers the proxy with the target through
 * AddLinkedProxy, and Unlink and the destructor remove it again, so the target's set and m_pTarget
 * change together.
 */
#include "project/nodes/QProxyNodeMediator.h"

#include "platform/ui/Prompt.h"
#include "project/nodes/QNodeContainer.h"

#include <algorithm>

namespace orv {

namespace {

// Change code passed to NotifyChange and on to the container's UpdateNodeItem; this class's
// NotifyChange ignores every other code.
constexpr int32_t kTreeItemChanged = 5;
// Passed to UpdateInformation after an unlink.
constexpr uint32_t kLinkChangedInformation = 32;

// Erases only the first equal entry, comparing each std::string with the C string; an absent item
// leaves the vector unchanged.
void RemoveFirst(std::vector<std::string>& items, const char* item) {
    auto found = std::find(items.begin(), items.end(), item);
    if (found != items.end()) {
        items.erase(found);
    }
}

} // namespace

QProxyNodeMediator::QProxyNodeMediator() = default;

QProxyNodeMediator::~QProxyNodeMediator() {
    // A pass of the scan run may hold this proxy: its pins go before the target is let go.
    Retire();
    // A target that outlives the proxy must not keep it in its set of linked proxies.
    if (m_pTarget != nullptr) {
        m_pTarget->RemoveLinkedProxy(*this);
        m_pTarget = nullptr;
    }
    m_pOwn.reset();
}

void QProxyNodeMediator::SetOwnMediator(std::unique_ptr<QNodeMediator> own) {
    m_pOwn = std::move(own);
}

bool QProxyNodeMediator::LinkToTarget(QNodeMediator& target) {
    // Refuses itself, its own mediator and any proxy, so a link always reaches a non-proxy in one
    // step and never forms a chain of proxies.
    if (&target == this || &target == m_pOwn.get() || target.IsProxy()) {
        return false;
    }
    // A scanning target is refused with a warning, and the current link, if any, is kept.
    if (target.IsScanning()) {
        ShowPrompt("The scan that is currently running prevents us from linking these nodes.\nPlease stop "
                   "the current "
                   "scan and try again.",
                   "Error Scan In Progress", PromptButtons::Ok, PromptIcon::Warning);
        return false;
    }
    // Relinking to the same target succeeds without registering twice or notifying the tree.
    if (m_pTarget == &target) {
        return true;
    }
    // The old target must drop this proxy before the new one adds it; Unlink also sends its own
    // notifications, and does nothing if there was no link.
    Unlink();
    m_pTarget = &target;
    target.AddLinkedProxy(*this);
    // Only a proxy already placed in a tree container reports the change.
    if (GetTreeContainer() != nullptr) {
        NotifyChange(kTreeItemChanged);
    }
    return true;
}

// Uses the routed mediator's id; with nothing routed it calls the base GetNodeID directly,
// skipping this class's override, and the const_cast is needed because GetNodeID is not const.
uint32_t QProxyNodeMediator::GetLinkedNodeID() const {
    QNodeMediator* routed = Routed();
    return routed != nullptr ? routed->GetNodeID()
                             : const_cast<QProxyNodeMediator*>(this)->QNodeMediator::GetNodeID();
}

void QProxyNodeMediator::Unlink() {
    if (m_pTarget == nullptr) {
        return;
    }
    m_pTarget->RemoveLinkedProxy(*this);
    m_pTarget = nullptr;
    NotifyChange(kTreeItemChanged);
    UpdateInformation(kLinkChangedInformation);
}

// LinkToTarget's result is dropped; on refusal the existing link stays as it was.
void QProxyNodeMediator::LinkTo(QNodeMediator& target) {
    LinkToTarget(target);
}

// Only another proxy is a source. Its own mediator's settings are copied when both proxies have
// one, then this proxy links to the other's target under LinkToTarget's rules; an unlinked source
// leaves this proxy's link alone.
void QProxyNodeMediator::TakeSettingsFrom(QNodeMediator& other) {
    auto* proxy = dynamic_cast<QProxyNodeMediator*>(&other);
    if (proxy == nullptr || proxy == this) {
        return;
    }
    if (m_pOwn != nullptr && proxy->m_pOwn != nullptr) {
        m_pOwn->TakeSettingsFrom(*proxy->m_pOwn);
    }
    if (proxy->m_pTarget != nullptr) {
        LinkToTarget(*proxy->m_pTarget);
    }
}

// An unlinked proxy reports not scanning, whatever its own mediator is doing.
bool QProxyNodeMediator::IsScanning() {
    return m_pTarget != nullptr && m_pTarget->IsScanning();
}

void QProxyNodeMediator::NotifyChange(int32_t code) {
    if (code == kTreeItemChanged && GetTreeContainer() != nullptr) {
        GetTreeContainer()->UpdateNodeItem(*this, kTreeItemChanged);
    }
}

// --- The own mediator ---

void QProxyNodeMediator::Detach() {
    // Unlinking first removes this proxy from the target's set before the own mediator is
    // detached.
    Unlink();
    if (m_pOwn != nullptr) {
        m_pOwn->Detach();
    }
}

// Always the own mediator's node, unlike GetNode, which follows the link.
QNode* QProxyNodeMediator::GetEffectiveNode() {
    return m_pOwn != nullptr ? m_pOwn->GetNode() : nullptr;
}

uint32_t QProxyNodeMediator::GetNodeID() {
    return m_pOwn != nullptr ? m_pOwn->GetNodeID() : QNodeMediator::GetNodeID();
}

bool QProxyNodeMediator::CanAcceptChild(uint32_t word, QNodeMediator* child) {
    return m_pOwn != nullptr && m_pOwn->CanAcceptChild(word, child);
}

int32_t QProxyNodeMediator::GetLinkMode(uint32_t word, QNodeMediator* other) {
    return m_pOwn != nullptr ? m_pOwn->GetLinkMode(word, other) : 0;
}

void QProxyNodeMediator::StoreScanData(QProjectStorageManager& storage) {
    if (m_pOwn != nullptr) {
        m_pOwn->StoreScanData(storage);
    }
}

uint32_t QProxyNodeMediator::GetDataSize() {
    return m_pOwn != nullptr ? m_pOwn->GetDataSize() : 0;
}

void QProxyNodeMediator::WriteData(QDataWriter& writer) {
    if (m_pOwn != nullptr) {
        m_pOwn->WriteData(writer);
    }
}

void QProxyNodeMediator::ReadData(QDataReader& reader) {
    if (m_pOwn != nullptr) {
        m_pOwn->ReadData(reader);
    }
}

// The base parent wins; the own mediator's parent is asked only when the base has none.
QNodeMediator* QProxyNodeMediator::GetParentMediator() {
    QNodeMediator* parent = QNodeMediator::GetParentMediator();
    if (parent == nullptr && m_pOwn != nullptr) {
        parent = m_pOwn->GetParentMediator();
    }
    return parent;
}

bool QProxyNodeMediator::GetCompensationSettings(QScanCompensationSettings& out) const {
    return m_pOwn != nullptr && m_pOwn->GetCompensationSettings(out);
}

int QProxyNodeMediator::GetSpatialDisplayUnit() const {
    return m_pOwn != nullptr ? m_pOwn->GetSpatialDisplayUnit() : 0;
}

int QProxyNodeMediator::GetSpectralDisplayUnit() const {
    return m_pOwn != nullptr ? m_pOwn->GetSpectralDisplayUnit() : 0;
}

// --- The target when linked, else the own mediator ---

QNode* QProxyNodeMediator::GetNode() {
    QNodeMediator* routed = Routed();
    return routed != nullptr ? routed->GetNode() : nullptr;
}

std::string QProxyNodeMediator::GetName() {
    QNodeMediator* routed = Routed();
    return routed != nullptr ? routed->GetName() : std::string();
}

void QProxyNodeMediator::SetName(const std::string& name) {
    if (QNodeMediator* routed = Routed()) {
        routed->SetName(name);
    }
}

// When linked, the target's items are taken, the delete, add and add-note items are removed, and
// unlink is appended last. For example, target items RunOnce, ViewNode, AddNode, DeleteNode,
// ExportSpectral become RunOnce, ViewNode, ExportSpectral, UnlinkNode. Removal searches the whole
// vector, so an equal item already present before the call is the one removed.
void QProxyNodeMediator::GetTopLevelMenuItems(std::vector<std::string>& items) {
    if (m_pTarget == nullptr) {
        if (m_pOwn != nullptr) {
            m_pOwn->GetTopLevelMenuItems(items);
        }
        return;
    }
    m_pTarget->GetTopLevelMenuItems(items);
    RemoveFirst(items, "m_pmiTopLevelDeleteNode");
    RemoveFirst(items, "m_pmiTopLevelAddNode");
    RemoveFirst(items, "m_pmiTopLevelAddNoteNode");
    items.emplace_back("m_pmiTopLevelUnlinkNode");
}

void QProxyNodeMediator::GetAddMenuItems(std::vector<std::string>& items) {
    if (QNodeMediator* routed = Routed()) {
        routed->GetAddMenuItems(items);
    }
}

void QProxyNodeMediator::GetViewMenuItems(std::vector<std::string>& items) {
    if (QNodeMediator* routed = Routed()) {
        routed->GetViewMenuItems(items);
    }
}

void QProxyNodeMediator::GetRunMenuItems(std::vector<std::string>& items) {
    if (QNodeMediator* routed = Routed()) {
        routed->GetRunMenuItems(items);
    }
}

int32_t QProxyNodeMediator::GetImageIndex() {
    QNodeMediator* routed = Routed();
    return routed != nullptr ? routed->GetImageIndex() : -1;
}

int32_t QProxyNodeMediator::GetViewKind() {
    QNodeMediator* routed = Routed();
    return routed != nullptr ? routed->GetViewKind() : 0;
}

// Lock and Unlock each resolve Routed() anew, so a lock is released on the same mediator only
// while the link stays unchanged in between.
QScanContainer* QProxyNodeMediator::LockScanContainer() {
    QNodeMediator* routed = Routed();
    return routed != nullptr ? routed->LockScanContainer() : nullptr;
}

QScanContainer* QProxyNodeMediator::AcquireScanContainer() {
    QNodeMediator* routed = Routed();
    return routed != nullptr ? routed->AcquireScanContainer() : nullptr;
}

void QProxyNodeMediator::UnlockScanContainer() {
    if (QNodeMediator* routed = Routed()) {
        routed->UnlockScanContainer();
    }
}

QHeldScanContainer QProxyNodeMediator::AcquireHeldScanContainer() {
    QNodeMediator* routed = Routed();
    return routed != nullptr ? routed->AcquireHeldScanContainer() : QHeldScanContainer{};
}

bool QProxyNodeMediator::IsComparisonNode() {
    QNodeMediator* routed = Routed();
    return routed != nullptr && routed->IsComparisonNode();
}

bool QProxyNodeMediator::IsRunnable() {
    QNodeMediator* routed = Routed();
    return routed != nullptr && routed->IsRunnable();
}

bool QProxyNodeMediator::CanRunContinuously() {
    QNodeMediator* routed = Routed();
    return routed != nullptr && routed->CanRunContinuously();
}

// --- The target only ---

void QProxyNodeMediator::SignalEvent() {
    // When unlinked, the base implementation is used, not the own mediator.
    if (m_pTarget != nullptr) {
        m_pTarget->SignalEvent();
    } else {
        QNodeMediator::SignalEvent();
    }
}

// Without a target there is no worker of ours to stop, and the scan that runs belongs to another
// node: nothing is touched.
void QProxyNodeMediator::StopWorker() {
    if (m_pTarget != nullptr) {
        m_pTarget->StopWorker();
    }
}

// An unlinked proxy has no command state; callers get null.
QNodeCommandState* QProxyNodeMediator::GetCommandState() {
    return m_pTarget != nullptr ? m_pTarget->GetCommandState() : nullptr;
}

void QProxyNodeMediator::ExportSpectral() {
    if (m_pTarget != nullptr) {
        m_pTarget->ExportSpectral();
    }
}

void QProxyNodeMediator::ExportSpatial() {
    if (m_pTarget != nullptr) {
        m_pTarget->ExportSpatial();
    }
}

// Each generated getter returns the target's options, or null when unlinked; the own mediator's
// options are never consulted.
#define ORV_PROXY_TARGET_OPTION(Type, Getter)                                                                \
    Type* QProxyNodeMediator::Getter() {                                                                     \
        return m_pTarget != nullptr ? m_pTarget->Getter() : nullptr;                                         \
    }

ORV_PROXY_TARGET_OPTION(QScanOptions, GetScanOptions)
ORV_PROXY_TARGET_OPTION(QProbeScanPatternOptions, GetFirstProbePatternOptions)
ORV_PROXY_TARGET_OPTION(QProbeScanPatternOptions, GetSecondProbePatternOptions)
ORV_PROXY_TARGET_OPTION(QSpectralDisplayOptions, GetSpectralDisplayOptions)
ORV_PROXY_TARGET_OPTION(QAttenuatorOptions, GetAttenuatorOptions)
ORV_PROXY_TARGET_OPTION(QSpatialDisplayOptions, GetSpatialDisplayOptions)
ORV_PROXY_TARGET_OPTION(QAnalyzerOptions, GetAnalyzerOptions)
ORV_PROXY_TARGET_OPTION(QIPAddressOptions, GetIPAddressOptions)
ORV_PROXY_TARGET_OPTION(QSSSpectralViewOptions, GetSSSpectralViewOptions)
ORV_PROXY_TARGET_OPTION(QSSSpatialViewOptions, GetSSSpatialViewOptions)

#undef ORV_PROXY_TARGET_OPTION

} // namespace orv
