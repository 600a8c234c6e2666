/*
 * Implements the node kinds: each constructor names the node and installs its scan container, and
 * QKindNode answers views, commands, menus, image, link mode, run flags and child acceptance by
 * fetching the table row for GetTypeID, or a neutral row when there is none. QComparisonNode
 * counts nested locks of its scan container so that only the outermost lock resolves the two
 * comparison sources and only the outermost unlock releases them. QSpectralSpatialFlagNode
 * prepares a second probe pattern and keeps a flag byte that is written after the node body and
 * read in two steps, read then commit.
 */
#include "project/nodes/QNodeKinds.h"

#include "analyzers/CInstrumentInfo.h"
#include "core/QDataReader.h"
#include "core/QDataWriter.h"
#include "project/nodes/QNodeKindTable.h"
#include "project/nodes/QNodeMediator.h"
#include "project/nodes/QNodeMenus.h"
#include "scandata/containers/QAmbientScanContainer.h"
#include "scandata/containers/QAntennaPositionScanContainer.h"
#include "scandata/containers/QAntennaScanContainer.h"
#include "scandata/containers/QAntennaScanModuleContainer.h"
#include "scandata/containers/QBlindSpotReductionScanContainer.h"
#include "scandata/containers/QCableScanContainer.h"
#include "scandata/containers/QComparisonScanContainer.h"
#include "scandata/containers/QCurrentClampModuleContainer.h"
#include "scandata/containers/QDifferentRangeScanModuleContainer.h"
#include "scandata/containers/QDummyScanContainer.h"
#include "scandata/containers/QFarFieldAmbientScanContainer.h"
#include "scandata/containers/QNearFieldAmbientScanContainer.h"
#include "scandata/containers/QSpatialComparisonScanContainer.h"
#include "scandata/containers/QSpatialScanContainer.h"
#include "scandata/containers/QSpectralComparisonScanContainer.h"
#include "scandata/containers/QSpectralOverlayScanContainer.h"
#include "scandata/containers/QSpectralScanContainer.h"
#include "scandata/containers/QSpectralSpatialScanContainer.h"

#include <algorithm>
#include <memory>

namespace orv {

namespace {

using Traits = QNodeKindTraits;

// Every kind of the catalogue has a row; a row is missing only for a type no kind answers, and then
// the node offers nothing.
const Traits kNoKind{0,
                     -1,
                     0,
                     false,
                     false,
                     Traits::LinkMode::None,
                     0,
                     Traits::Commands::Unchanged,
                     Traits::ScanStorage::None,
                     {},
                     false};

// Writes both ends of the node's scan frequency range, e.g. 10 and 100 for QSpectralScanNode, or
// 300 and 300 for QSpatialScanNode.
void SetFrequencyRange(QNode& node, float start, float stop) {
    node.GetScanOptions()->SetStartFrequency(start);
    node.GetScanOptions()->SetStopFrequency(stop);
}

} // namespace

// --- QKindNode ---

QKindNode::QKindNode(const char* label) {
    // A null label (the reference kinds) leaves name and label untouched instead of passing null
    // on.
    if (label != nullptr) {
        SetName(label);
        SetLabel(label);
    }
}

// Looked up anew on each call and never null: an id with no row gets kNoKind, so such a node
// answers image -1, view kind 0, link mode 0, no views and no children.
const QNodeKindTraits* QKindNode::Traits() const {
    const QNodeKindTraits* traits = FindNodeKindTraits(GetTypeID());
    return traits != nullptr ? traits : &kNoKind;
}

// Each view request is made only when the row's bit is set; e.g. row 2005 has views 3, and 3 & 1
// is 1, so it gets a spectral request, while row 2006 (views 4) gets null.
std::unique_ptr<QViewRequest> QKindNode::CreateSpectralViewRequest() {
    if ((Traits()->views & Traits::kSpectralView) == 0) {
        return nullptr;
    }
    return std::make_unique<QSpectralViewRequest>();
}

std::unique_ptr<QViewRequest> QKindNode::CreateSpatialViewRequest() {
    if ((Traits()->views & Traits::kSpatialView) == 0) {
        return nullptr;
    }
    return std::make_unique<QSpatialViewRequest>();
}

// Note and overlay requests are built from the node's mediator rather than default-constructed.
std::unique_ptr<QViewRequest> QKindNode::CreateNoteViewRequest() {
    if ((Traits()->views & Traits::kNoteView) == 0) {
        return nullptr;
    }
    return QNoteViewRequest::Create(GetNodeMediator());
}

std::unique_ptr<QViewRequest> QKindNode::CreateOverlayViewRequest() {
    if ((Traits()->views & Traits::kOverlayView) == 0) {
        return nullptr;
    }
    return QOverlayViewRequest::Create(GetNodeMediator());
}

// Enable and Disable switch the commands as a whole through SetCommandsEnabled; Unchanged leaves
// the state exactly as the caller passed it.
void QKindNode::EnableCommands(QNodeCommandState& state) {
    switch (Traits()->commands) {
    case Traits::Commands::Enable:
        SetCommandsEnabled(state, true);
        break;
    case Traits::Commands::Disable:
        SetCommandsEnabled(state, false);
        break;
    case Traits::Commands::Unchanged:
        break;
    }
}

// Items are appended from the menu table for this type id and menu, so whatever the vector already
// holds stays in front.
void QKindNode::GetTopLevelMenuItems(std::vector<std::string>& items) {
    AppendNodeMenuItems(GetTypeID(), QNodeMenu::TopLevel, items);
}

void QKindNode::GetAddMenuItems(std::vector<std::string>& items) {
    AppendNodeMenuItems(GetTypeID(), QNodeMenu::Add, items);
}

void QKindNode::GetViewMenuItems(std::vector<std::string>& items) {
    AppendNodeMenuItems(GetTypeID(), QNodeMenu::View, items);
}

void QKindNode::GetRunMenuItems(std::vector<std::string>& items) {
    AppendNodeMenuItems(GetTypeID(), QNodeMenu::Run, items);
}

// These four answers are plain fields of the row; kNoKind gives -1, 0, false and false.
int32_t QKindNode::GetImageIndex() {
    return Traits()->image;
}

int32_t QKindNode::GetViewKind() {
    return Traits()->viewKind;
}

bool QKindNode::IsRunnable() {
    return Traits()->runnable;
}

bool QKindNode::CanRunContinuously() {
    return Traits()->continuous;
}

// ByWord rows answer 1 for any non-zero word (e.g. 5) and 0 for 0; Reference rows answer 2; the
// other node is never looked at.
int32_t QKindNode::GetLinkMode(uint32_t word, QNode* /*other*/) {
    switch (Traits()->linkMode) {
    case Traits::LinkMode::ByWord:
        return word != 0 ? 1 : 0;
    case Traits::LinkMode::Reference:
        return 2;
    case Traits::LinkMode::None:
        break;
    }
    return 0;
}

// Walks upward from this node: the node, its mediator's parent mediator, that mediator's node. A
// Project ancestor is never compared, since the walk stops as soon as the parent is one. Example:
// with child being this node's grandparent, level 0 compares this, level 1 the parent, level 2 the
// grandparent and answers true.
bool QKindNode::IsOwnAncestorOrSelf(const QNode& child) {
    QNode* node = this;
    for (int level = 0; level < kMaxAncestorLevels; ++level) {
        if (node == &child) {
            return true;
        }
        // A node without a mediator, or a mediator without a parent, counts as the top of the
        // chain.
        QNodeMediator* mediator = node->GetNodeMediator();
        QNodeMediator* parentMediator = mediator != nullptr ? mediator->GetParentMediator() : nullptr;
        QNode* parent = parentMediator != nullptr ? parentMediator->GetNode() : nullptr;
        if (parent == nullptr || parent->GetTypeID() == kTypeProjectNode) {
            return false;
        }
        node = parent;
    }
    // A chain this long is damaged (or a cycle): the walk ends and the kind list decides.
    return false;
}

// Checks run cheapest first: null or self, then membership of the child's kind in the row's list,
// then the ancestor walk, which runs only for a same-kind child under a row with ancestorRule.
// E.g. a 2001 node offered its own 2001 parent refuses it, but accepts a 2001 sibling. The word
// argument is not used.
bool QKindNode::CanAcceptChild(uint32_t /*word*/, QNode* child) {
    if (child == nullptr || child == this) {
        return false;
    }
    const QNodeKindTraits* traits = Traits();
    const uint16_t childKind = child->GetTypeID();
    if (std::find(traits->children.begin(), traits->children.end(), childKind) == traits->children.end()) {
        return false;
    }
    if (traits->ancestorRule && childKind == GetTypeID() && IsOwnAncestorOrSelf(*child)) {
        return false;
    }
    return true;
}

// --- QComparisonNode ---

QComparisonSource* QComparisonNode::GetFirstLink() {
    // The mediator keeps both links; true selects the first, false the second.
    QNodeMediator* mediator = GetNodeMediator();
    return mediator != nullptr ? mediator->GetComparisonLink(true) : nullptr;
}

QComparisonSource* QComparisonNode::GetSecondLink() {
    QNodeMediator* mediator = GetNodeMediator();
    return mediator != nullptr ? mediator->GetComparisonLink(false) : nullptr;
}

void QComparisonNode::SetCurrentProjectScanHeadText(const std::string& text) {
    GetInstrumentInfo().SetScanHeadText(text);
}

// The base lock is taken before the count is read, so counting and resolving happen under it. Only
// the 0 to 1 step resolves sources, and containers of another class are only counted. Each call
// leaves one base lock held, which the matching UnlockScanContainer gives back.
QScanContainer* QComparisonNode::LockScanContainer() {
    QScanContainer* container = QNode::LockScanContainer();
    if (m_nLockCount == 0) {
        if (auto* comparison = dynamic_cast<QComparisonScanContainer*>(container)) {
            comparison->ResolveSources();
        }
    }
    ++m_nLockCount;
    return container;
}

// The qualified call runs this class's lock even if a subclass overrides LockScanContainer, so
// acquire and lock count the same way.
QScanContainer* QComparisonNode::AcquireScanContainer() {
    return QComparisonNode::LockScanContainer();
}

void QComparisonNode::UnlockScanContainer() {
    // The lock is recursive: taking it once more lets this thread read the count safely whether or
    // not it holds the lock already; a thread that does not hold it waits for the holder to finish.
    QScanContainer* container = QNode::LockScanContainer();
    // Count 0 means there is no lock of this node to match, so only the extra lock just taken is
    // returned.
    if (m_nLockCount == 0) {
        QNode::UnlockScanContainer();
        return;
    }
    QComparisonScanContainer* released = nullptr;
    // Sources are released only on the 1 to 0 step; e.g. after two locks the first unlock leaves
    // the count at 1 and releases nothing, and the second releases.
    if (--m_nLockCount == 0) {
        released = dynamic_cast<QComparisonScanContainer*>(container);
        if (released != nullptr) {
            released->ReleaseSources();
        }
    }
    // Two unlocks: one for the lock taken at the top of this method, one for the lock this call
    // matches.
    QNode::UnlockScanContainer();
    QNode::UnlockScanContainer();
    // Queued messages are shown only after both unlocks, so no node lock taken here is held while
    // they show.
    if (released != nullptr) {
        released->ShowPendingMessages();
    }
}

// --- QSpectralSpatialFlagNode ---

QSpectralSpatialFlagNode::QSpectralSpatialFlagNode(const char* label, int lastRow, int lastColumn)
    : QKindNode(label) {
    // Every flag kind starts with a 10 to 100 range.
    SetFrequencyRange(*this, 10.0F, 100.0F);
    constexpr int kFirstRow = 5;
    constexpr int kFirstColumn = 5;
    // The second pattern is copied out, cleared to 0, switched on in rows 5 to lastRow and columns
    // 5 to lastColumn, then written back. For Spectral/Spatial (6, 10) that is rows 5 to 6 and
    // columns 5 to 10; for Handheld Probe (5, 7) it is row 5 and columns 5 to 7.
    QProbeScanPatternOptions& second = *GetSecondProbePatternOptions();
    second.SetOwnPattern(true);
    QProbeScanPattern pattern = second.GetPattern();
    pattern.SetAllProbes(0);
    pattern.SetProbeInRange(kFirstRow, kFirstColumn, lastRow, lastColumn, 1);
    second.SetPattern(pattern);
    GetSSSpatialViewOptions()->m_viewFlag = 1;
    m_flag = 0;
}

void QSpectralSpatialFlagNode::WriteBodyTail(QDataWriter& writer) const {
    writer.WriteU8(m_flag);
}

// Reading stores into m_readFlag only; GetFlag changes when CommitBodyTail copies it over, so a
// read that is never committed leaves the flag as it was.
void QSpectralSpatialFlagNode::ReadBodyTail(QDataReader& reader) {
    m_readFlag = reader.ReadU8();
}

void QSpectralSpatialFlagNode::CommitBodyTail() {
    m_flag = m_readFlag;
}

// --- The kinds ---

QPreferencesNode::QPreferencesNode() : QKindNode("Preferences") {
    SetScanContainer(std::make_unique<QDummyScanContainer>());
}

QModuleNode::QModuleNode() : QKindNode("Module") {
    SetScanContainer(std::make_unique<QDummyScanContainer>());
}

// Spectral scans start at 10 to 100 with peak measuring on.
QSpectralScanNode::QSpectralScanNode() : QKindNode("Spectral") {
    SetFrequencyRange(*this, 10.0F, 100.0F);
    GetScanOptions()->SetMeasurePeaks(true);
    SetScanContainer(std::make_unique<QSpectralScanContainer>());
}

QSpatialScanNode::QSpatialScanNode() : QKindNode("Spatial") {
    SetFrequencyRange(*this, 300.0F, 300.0F);
    SetScanContainer(std::make_unique<QSpatialScanContainer>());
}

QSpectralSpatialScanNode::QSpectralSpatialScanNode() : QSpectralSpatialFlagNode("Spectral/Spatial", 6, 10) {
    SetScanContainer(std::make_unique<QSpectralSpatialScanContainer>());
}

QNoteNode::QNoteNode() : QKindNode("Note") {
    SetScanContainer(std::make_unique<QDummyScanContainer>());
}

QProjectNode::QProjectNode() : QKindNode("Project") {
    SetScanContainer(std::make_unique<QDummyScanContainer>());
}

QSpectralScanReferenceNode::QSpectralScanReferenceNode() : QKindNode(nullptr) {
    SetScanContainer(std::make_unique<QDummyScanContainer>());
}

QSpatialScanReferenceNode::QSpatialScanReferenceNode() : QKindNode(nullptr) {
    SetScanContainer(std::make_unique<QDummyScanContainer>());
}

// Comparison containers are given the node itself as their QComparisonOwner, through which they
// reach the two links.
QSpectralComparisonNode::QSpectralComparisonNode() : QComparisonNode("Compare Spectral") {
    SetScanContainer(std::make_unique<QSpectralComparisonScanContainer>(this));
}

QSpatialComparisonNode::QSpatialComparisonNode() : QComparisonNode("Compare Spatial") {
    SetScanContainer(std::make_unique<QSpatialComparisonScanContainer>(this));
}

QSpectralOverlayNode::QSpectralOverlayNode() : QComparisonNode("Spectral Overlay") {
    GetSSSpectralViewOptions()->m_viewMode = 1;
    SetScanContainer(std::make_unique<QSpectralOverlayScanContainer>(this));
}

QOverlayNode::QOverlayNode() : QKindNode("Overlay") {
    SetScanContainer(std::make_unique<QDummyScanContainer>());
}

QSpectralSpatialScriptingModuleNode::QSpectralSpatialScriptingModuleNode()
    : QKindNode("Spectral Spatial Scripting") {
    SetScanContainer(std::make_unique<QDummyScanContainer>());
}

// Current clamp scans start at 250 to 350, the same range as antenna position scans.
QCurrentClampModuleNode::QCurrentClampModuleNode() : QKindNode("Current Clamp Module") {
    SetFrequencyRange(*this, 250.0F, 350.0F);
    SetScanContainer(std::make_unique<QCurrentClampModuleContainer>());
}

QCableScanNode::QCableScanNode() : QKindNode("Cable Scan") {
    SetScanContainer(std::make_unique<QCableScanContainer>());
}

QWordReportNode::QWordReportNode() : QKindNode("Report Generator") {
    SetScanContainer(std::make_unique<QDummyScanContainer>());
}

QAmbientScanNode::QAmbientScanNode() : QKindNode("Ambient Scan") {
    SetScanContainer(std::make_unique<QAmbientScanContainer>());
}

QAmbientScanReferenceNode::QAmbientScanReferenceNode() : QKindNode(nullptr) {
    SetScanContainer(std::make_unique<QDummyScanContainer>());
}

QAntennaPositionScanNode::QAntennaPositionScanNode() : QKindNode("Antenna Position Scan") {
    SetFrequencyRange(*this, 250.0F, 350.0F);
    SetScanContainer(std::make_unique<QAntennaPositionScanContainer>());
}

QNearFieldAmbientScanNode::QNearFieldAmbientScanNode() : QKindNode("Near Field Spectral Scan") {
    SetScanContainer(std::make_unique<QNearFieldAmbientScanContainer>());
}

QFarFieldAmbientScanNode::QFarFieldAmbientScanNode() : QKindNode("Far Field Ambient Scan") {
    SetScanContainer(std::make_unique<QFarFieldAmbientScanContainer>());
}

QAntennaScanNode::QAntennaScanNode() : QKindNode("Antenna Scan") {
    SetScanContainer(std::make_unique<QAntennaScanContainer>());
}

QAntennaScanModuleNode::QAntennaScanModuleNode() : QKindNode("Antenna Scan Module") {
    SetScanContainer(std::make_unique<QAntennaScanModuleContainer>());
}

QDifferentRangeScanModuleNode::QDifferentRangeScanModuleNode() : QKindNode("Spectral Spatial Scripting") {
    SetScanContainer(std::make_unique<QDifferentRangeScanModuleContainer>());
}

QHandHeldProbeScanNode::QHandHeldProbeScanNode() : QSpectralSpatialFlagNode("Handheld Probe", 5, 7) {
    SetScanContainer(std::make_unique<QHandHeldProbeScanContainer>());
}

QBlindSpotReductionNode::QBlindSpotReductionNode() : QComparisonNode("Blind Spot Reduction") {
    SetScanContainer(std::make_unique<QBlindSpotReductionScanContainer>(this));
}

CSpectralSpatialUserCompositeNode::CSpectralSpatialUserCompositeNode()
    : QSpectralSpatialFlagNode("Spectral/Spatial User composite", 6, 10) {
    // Uses the Spectral/Spatial pattern limits (6, 10) and the same container class as
    // QSpectralSpatialScanNode.
    SetScanContainer(std::make_unique<QSpectralSpatialScanContainer>());
}

} // namespace orv
