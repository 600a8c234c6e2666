/*
 * Keeps the open project's node tree for one project window. Each bound mediator has a record in
 * m_nodes (its tree item and kind) and is owned through m_owned, both keyed by the mediator's
 * address. OpenProject has the storage manager load a list of (node, parent) pairs and RebuildTree
 * binds them in list order. Save walks the tree into the same pair form, with Preferences first
 * and each parent before its children, so that a later load finds every parent already bound.
 * DeleteNode and DestroyAllNodes take nodes down in a fixed order: detach, unlink proxies, then
 * free, with tree items cleared so none keeps a freed mediator.
 */
#include "project/workspace/TfrmProjectView.h"

#include "core/QException.h"
#include "core/QOverlayOptions.h"
#include "core/TypeIds.h"
#include "platform/log/InformationLog.h"
#include "platform/ui/Prompt.h"
#include "project/nodes/QNode.h"
#include "project/nodes/QNodeFactory.h"
#include "project/nodes/QNodeMediator.h"
#include "project/overlays/OverlayStartupFlag.h"
#include "project/storage/QRepositoryManager.h"
#include "project/windowinterfaces/QProjectFormView.h"
#include "project/workspace/CViewTree.h"
#include "project/workspace/TfrmMainApp.h"
#include "scandata/containers/QParentClampLink.h"

#include <algorithm>
#include <exception>
#include <set>

namespace orv {
namespace {

// Every warning here is a modal prompt with only an OK button.
void Warn(const std::string& text, const char* caption) {
    ShowPrompt(text, caption, PromptButtons::Ok, PromptIcon::Warning);
}

// The kind a loaded node's mediator is given: its node's type id.
uint16_t KindOf(QNodeMediator& mediator) {
    // A mediator with no effective node falls back to the kind it was given itself.
    QNode* node = mediator.GetEffectiveNode();
    return node != nullptr ? node->GetTypeID() : mediator.GetKind();
}

// Frees mediators that never joined a tree, the ones made last first. Proxies leave their targets
// before anything is freed, so that no proxy outlives the target it points at.
void FreeMediators(std::vector<QNodeMediator*> mediators) {
    // Takes the list by value, so a caller's list (such as one built from m_pairs) is not changed
    // while it is walked.
    for (QNodeMediator* mediator : mediators) {
        if (mediator->IsProxy()) {
            mediator->Unlink();
        }
    }
    for (auto it = mediators.rbegin(); it != mediators.rend(); ++it) {
        delete *it;
    }
}

// Every mediator of the pair list once, in list order.
std::vector<QNodeMediator*> DistinctNodes(const QNodePairList& pairs) {
    // Null entries are skipped, so the result can be shorter than the pair list for nulls as well
    // as repeats; for example pairs {A,A},{B,A},{A,B} give [A,B].
    std::vector<QNodeMediator*> nodes;
    std::set<QNodeMediator*> seen;
    for (const QNodePair& pair : pairs) {
        if (pair.m_node != nullptr && seen.insert(pair.m_node).second) {
            nodes.push_back(pair.m_node);
        }
    }
    return nodes;
}

} // namespace

TfrmProjectView::TfrmProjectView(TfrmMainApp& owner, QMainFrame& mainFrame, QRepositoryManager& repository)
    : m_mainFrame(mainFrame), m_owner(owner), m_repository(repository) {
    // Reserving up front keeps the pair list from reallocating during an ordinary load or save.
    m_pairs.reserve(kReservedPairs);
}

TfrmProjectView::~TfrmProjectView() {
    // Nothing was bound when no project was opened, so only an open project has nodes and storage
    // to release; nodes go before the storage manager they were made with.
    if (m_projectOpen != 0) {
        DestroyAllNodes();
        m_storage.reset();
    }
}

void TfrmProjectView::MarkModified() {
    // The window's document holds the project's modified state; a copy here would be one the
    // titles never show.
    if (m_markHolds > 0) {
        // Inside a MarkHold the mark is only remembered; the outermost hold's release posts it
        // once.
        m_markHeld = true;
        return;
    }
    PostProjectModified(m_formView);
}

TfrmProjectView::MarkHold::MarkHold(TfrmProjectView* view) : m_view(view) {
    // A hold made with a null view counts nothing and does nothing when released.
    if (m_view != nullptr) {
        ++m_view->m_markHolds;
    }
}

TfrmProjectView::MarkHold::~MarkHold() {
    // Only the release that brings the count to zero goes on. For example with two nested holds
    // and one MarkModified inside them, the count goes 2, 1, 0 and the mark is posted once, at the
    // last release.
    if (m_view == nullptr || --m_view->m_markHolds > 0) {
        return;
    }
    const bool changed = m_view->m_markHeld;
    m_view->m_markHeld = false;
    // The held mark is dropped either way; it is posted only when m_kept is set.
    if (changed && m_kept) {
        m_view->MarkModified();
    }
}

// --- Creating, opening and saving ---

bool TfrmProjectView::NewProject() {
    // Set before anything else so that the destructor tears down whatever this call manages to
    // build if it throws past the catch.
    m_projectOpen = 1;
    m_tree = m_owner.GetProjectTree(m_windowNumber);
    try {
        m_storage = m_repository.CreateUntitledProject();
        if (m_storage != nullptr && m_tree != nullptr) {
            // The project's root node has no parent item and is added as the tree's last top-level
            // item.
            CreateNode(nullptr, CViewTree::kLast, kTypeProjectNode);
            return true;
        }
    } catch (const std::exception& e) {
        Warn(e.what(), kSaveFailedCaption);
    }
    // Reached on a null storage manager, a missing tree, or an exception; partly built nodes and
    // the storage are released and the view counts as closed again.
    DestroyAllNodes();
    m_storage.reset();
    m_projectOpen = 0;
    return false;
}

void TfrmProjectView::FailOpen(const std::string& text) {
    // Mediators in the pair list never joined the tree, so they are freed here rather than through
    // DestroyAllNodes.
    FreeMediators(DistinctNodes(m_pairs));
    m_pairs.clear();
    Warn(text, kLoadErrorCaption);
    m_storage.reset();
    m_projectOpen = 0;
}

bool TfrmProjectView::OpenProject(const std::string& projectFilePath) {
    // Any earlier pair list is dropped before loading; LoadProject fills m_pairs afresh.
    m_projectOpen = 1;
    m_pairs.clear();
    QStorageErrorList errors;
    bool loaded = false;
    try {
        m_storage = m_repository.OpenProjectByPath(projectFilePath);
        if (m_storage != nullptr) {
            // The owner is passed as the node container the loaded nodes start with; BindNode
            // moves them to this view's container later.
            loaded = m_storage->LoadProject(&m_owner, m_pairs, errors);
        }
    } catch (const std::exception& e) {
        // An exception from opening or loading may leave a partly filled pair list, which FailOpen
        // frees.
        FailOpen(e.what());
        return false;
    }
    if (!loaded) {
        FailOpen(kUnrecognisedProjectText);
        return false;
    }
    if (m_pairs.empty()) {
        // A load that reports success but yields no nodes shows the first storage error if there
        // is one.
        FailOpen(errors.empty() ? std::string(kCorruptProjectText) : errors.front());
        return false;
    }
    // RebuildTree fails only before it binds anything, so every mediator is still unowned here and
    // FailOpen may free them all.
    if (!RebuildTree(m_pairs)) {
        FailOpen(kCorruptProjectText);
        return false;
    }
    // Ambient and cable scans take their clamp module's set-up once the whole tree stands (no node
    // lock is held here).
    for (const QNodePair& pair : m_pairs) {
        const uint16_t kind = KindOf(*pair.m_node);
        if (kind == kTypeAmbientScanNode || kind == kTypeCableScanNode) {
            // Run only after RebuildTree so that each scan's parent links are already in place.
            QParentClampLink::Synchronise(*pair.m_node);
        }
    }
    return true;
}

bool TfrmProjectView::RebuildTree(QNodePairList& pairs) {
    const std::vector<QNodeMediator*> nodes = DistinctNodes(pairs);
    // The list must hold Preferences and a root at least, name no mediator twice and hold no null,
    // and start with the Preferences node; anything else counts as corrupt.
    const bool wellFormed =
        pairs.size() >= 2 && nodes.size() == pairs.size() && KindOf(*pairs[0].m_node) == kTypePreferencesNode;
    m_tree = m_owner.GetProjectTree(m_windowNumber);
    if (!wellFormed || m_tree == nullptr) {
        return false;
    }

    // The owner takes ownership of the Preferences node; it gets no tree item here.
    m_owner.SetPreferencesMediator(std::unique_ptr<QNodeMediator>(pairs[0].m_node));
    QNodeMediator* root = pairs[1].m_node;
    // The second pair is always the root, bound as a top-level item, expanded.
    CTreeItem* rootItem =
        BindNode(std::unique_ptr<QNodeMediator>(root), nullptr, CViewTree::kLast, KindOf(*root), true).m_item;
    for (size_t i = 2; i < pairs.size(); ++i) {
        QNodeMediator* mediator = pairs[i].m_node;
        CTreeItem* parentItem = rootItem;
        // Parents are looked up among nodes already bound, so a parent must come before its
        // children in the list, as Save writes them; a child listed before its parent ends up
        // under the root.
        const auto parent = m_nodes.find(pairs[i].m_parent);
        if (parent != m_nodes.end()) {
            parentItem = parent->second.m_item;
        } else {
            // An orphan is re-parented on the mediator too, so its parent link agrees with the
            // tree, and the move is logged.
            mediator->SetParentMediator(root);
            AddInformationMessage(0, "The parent of the node \"" + mediator->GetName() +
                                         "\" is missing from the project; the node was put under the "
                                         "project's root.");
        }
        const uint16_t kind = KindOf(*mediator);
        BindNode(std::unique_ptr<QNodeMediator>(mediator), parentItem, CViewTree::kLast, kind, true);
        if (kind == kTypeHandHeldProbeScanNode) {
            ClearOverlayStartupFlag();
        }
    }
    // After a load the root is selected, so a following add goes under it.
    m_tree->SelectItem(m_tree->GetRootItem());
    return true;
}

bool TfrmProjectView::SaveProject() {
    return Save(nullptr);
}

bool TfrmProjectView::SaveProjectAs(const std::string& projectFilePath) {
    return Save(&projectFilePath);
}

bool TfrmProjectView::Save(const std::string* projectFilePath) {
    QNodeMediator* preferences = GetPreferencesMediator();
    // Any of these missing means there is nothing sound to write; the same failure prompt is shown
    // as for a failed write.
    if (m_storage == nullptr || m_tree == nullptr || preferences == nullptr) {
        Warn(kSaveFailedText, kSaveFailedCaption);
        return false;
    }
    m_pairs.clear();
    // Preferences leads the list as its own parent, matching what RebuildTree expects at index 0.
    m_pairs.push_back({preferences, preferences});
    CollectNodePairs(m_tree->GetRootItem(), m_pairs);

    QStorageErrorList errors;
    bool saved = false;
    try {
        // A path given means Save As; without one the project is written where its storage manager
        // already points.
        saved = projectFilePath != nullptr
                    ? m_storage->SaveProjectAs(&m_owner, m_pairs, errors, *projectFilePath)
                    : m_storage->SaveProject(&m_owner, m_pairs, errors);
    } catch (const std::exception& e) {
        AddInformationMessage(0, e.what());
        Warn(e.what(), kSaveFailedCaption);
        return false;
    }
    if (!saved) {
        // A failed write logs the first storage error, or a generic text when none was given, but
        // the prompt shows only the general save-failed text.
        AddInformationMessage(0, errors.empty() ? std::string(kUnknownStorageErrorText) : errors.front());
        Warn(kSaveFailedText, kSaveFailedCaption);
        return false;
    }
    return true;
}

void TfrmProjectView::CollectNodePairs(CTreeItem* item, QNodePairList& pairs) const {
    if (item == nullptr || m_tree == nullptr) {
        return;
    }
    QNodeMediator* mediator = m_tree->GetItemMediator(item);
    // A top-level item is written as its own parent; an item whose parent item has no mediator is
    // written under Preferences.
    QNodeMediator* parent = mediator;
    if (CTreeItem* parentItem = m_tree->GetParentItem(item)) {
        parent = m_tree->GetItemMediator(parentItem);
        if (parent == nullptr) {
            parent = GetPreferencesMediator();
        }
    }
    pairs.push_back({mediator, parent});
    // Pre-order walk: each node is pushed before its children, which is the order the rebuild
    // needs.
    for (CTreeItem* child = m_tree->GetFirstChildItem(item); child != nullptr;
         child = m_tree->GetNextSiblingItem(child)) {
        CollectNodePairs(child, pairs);
    }
}

// --- Nodes ---

void TfrmProjectView::WireMediator(QNodeMediator& mediator, uint16_t kind) {
    mediator.SetKind(kind);
    mediator.SetMainWindow(m_formView);
    // Without a form view the mediator gets no scan-data list or view factory.
    if (m_formView != nullptr) {
        mediator.SetScanDataList(m_formView->GetScanDataList());
        mediator.SetViewFactory(m_formView->GetViewFactory());
    }
    mediator.SetProjectTree(m_tree);
}

void TfrmProjectView::RefreshItem(CTreeItemRecord& record) {
    record.m_label = record.m_mediator->GetName();
    record.m_image = record.m_mediator->GetImageIndex();
    // Selected and unselected images are always kept the same.
    record.m_selectedImage = record.m_image;
    m_tree->SetItemLabel(record.m_item, record.m_label);
    m_tree->SetItemImages(record.m_item, record.m_image, record.m_selectedImage);
}

CTreeItemRecord& TfrmProjectView::BindNode(std::unique_ptr<QNodeMediator> owned, CTreeItem* parent,
                                           int32_t position, uint16_t kind, bool expand) {
    QNodeMediator* mediator = owned.get();
    WireMediator(*mediator, kind);
    // The item is added before the mediator is moved to this view's container, under the name the
    // mediator had on arrival; RefreshItem then sets label and images from the mediator.
    CTreeItem* item = m_tree->AddChild(parent, position, mediator->GetName(), mediator, expand);
    mediator->SetContainer(&m_nodeContainer);
    mediator->SetTreeContainer(&m_nodeContainer);
    CTreeItemRecord& record = m_nodes[mediator];
    record.m_item = item;
    record.m_mediator = mediator;
    record.m_kind = kind;
    // From here the mediator's life is tied to its m_owned entry; the returned reference points
    // into m_nodes.
    m_owned.emplace(mediator, std::move(owned));
    RefreshItem(record);
    return record;
}

bool TfrmProjectView::IsIdInUse(uint32_t id) const {
    QNodeMediator* preferences = GetPreferencesMediator();
    // The Preferences node is not in m_nodes but its ID counts as taken too.
    if (preferences != nullptr && preferences->GetNodeID() == id) {
        return true;
    }
    return std::any_of(m_nodes.begin(), m_nodes.end(),
                       [id](const auto& entry) { return entry.first->GetNodeID() == id; });
}

QNodeMediator* TfrmProjectView::CreateNode(CTreeItem* parent, int32_t position, uint16_t kind) {
    QNodeMediator* parentMediator = parent != nullptr ? m_tree->GetItemMediator(parent) : nullptr;
    QNodeFactory factory = m_owner.MakeNodeFactory();
    // Handed to the factory so that a new node's ID is checked against the Preferences node and
    // every node bound in this view.
    factory.SetIdInUse([this](uint32_t id) { return IsIdInUse(id); });
    std::unique_ptr<QNodeMediator> mediator = factory.CreateNodeWithMediator(
        parentMediator, m_owner.GetNodeContainer(), kind, m_storage.get(), true);
    if (parentMediator != nullptr) {
        m_nodes[parentMediator].m_kind = kind;
    }
    // A user composite node's item is not expanded; every other new item is.
    QNodeMediator& made =
        *BindNode(std::move(mediator), parent, position, kind, kind != kTypeSpectralSpatialUserCompositeNode)
             .m_mediator;
    if (kind == kTypeSpectralSpatialUserCompositeNode && parentMediator != nullptr) {
        // Runs after binding, since the composite links to its parent node and that renames it, so
        // the item label is refreshed after.
        made.CreateUserComposite(*parentMediator);
        // The link renames the node.
        RefreshItem(m_nodes[&made]);
    } else if (kind == kTypeHandHeldProbeScanNode) {
        ClearOverlayStartupFlag();
    }
    return &made;
}

QNodeMediator* TfrmProjectView::AddNode(CTreeItem* parent, int32_t position, uint16_t kind) {
    if (m_tree == nullptr) {
        return nullptr;
    }
    QNodeMediator* mediator = nullptr;
    try {
        // CreateNode lets exceptions through; they are caught here, shown, and the project is not
        // marked modified.
        mediator = CreateNode(parent, position, kind);
    } catch (const std::exception& e) {
        Warn(e.what(), kSaveFailedCaption);
        return nullptr;
    }
    MarkModified();
    return mediator;
}

QNodeMediator* TfrmProjectView::AddNodeToSelected(uint16_t kind) {
    // With no tree or nothing selected no node is made.
    CTreeItem* selected = m_tree != nullptr ? m_tree->GetSelectedItem() : nullptr;
    return selected != nullptr ? AddNode(selected, CViewTree::kLast, kind) : nullptr;
}

void TfrmProjectView::CollectSubtree(CTreeItem* item, std::vector<QNodeMediator*>& mediators) const {
    // Post-order walk: every child comes before its parent, so the subtree's top item ends up
    // last.
    for (CTreeItem* child = m_tree->GetFirstChildItem(item); child != nullptr;
         child = m_tree->GetNextSiblingItem(child)) {
        CollectSubtree(child, mediators);
    }
    if (QNodeMediator* mediator = m_tree->GetItemMediator(item)) {
        mediators.push_back(mediator);
    }
}

void TfrmProjectView::DestroyMediator(QNodeMediator* mediator) {
    // The owner's copy slot is emptied first so that it never keeps the address of a freed
    // mediator.
    m_owner.ForgetCopiedScanData(mediator);
    m_nodes.erase(mediator);
    // Erasing the owning entry frees the mediator, so this must be the last use of it.
    m_owned.erase(mediator);
}

bool TfrmProjectView::DeleteNode(CTreeItem* item) {
    if (item == nullptr || m_tree == nullptr) {
        return false;
    }
    // A top-level item is the project root and is never deleted this way.
    if (m_tree->GetParentItem(item) == nullptr) {
        Warn(kDeleteRootText, kDeleteCaption);
        return false;
    }
    std::vector<QNodeMediator*> subtree; // children before their parent
    CollectSubtree(item, subtree);
    // Also a node whose run is being set up: the run holds it before its data worker starts.
    if (std::any_of(subtree.begin(), subtree.end(),
                    [](QNodeMediator* m) { return m->IsScanning() || m->IsScanInProgress(); })) {
        Warn(kDeleteScanningText, kDeleteCaption);
        return false;
    }
    // Walked in reverse, so each node is detached before its own descendants.
    for (auto it = subtree.rbegin(); it != subtree.rend(); ++it) {
        (*it)->Detach();
    }
    // All proxies leave their targets before any mediator is freed, as in FreeMediators.
    for (QNodeMediator* mediator : subtree) {
        if (mediator->IsProxy()) {
            mediator->Unlink();
        }
    }
    for (QNodeMediator* mediator : subtree) {
        const auto record = m_nodes.find(mediator);
        CTreeItem* ownItem = record != m_nodes.end() ? record->second.m_item : nullptr;
        // The scan-data list reads and writes its node's state: it keeps no node that goes.
        mediator->LeaveScanDataList();
        DestroyMediator(mediator);
        if (ownItem != nullptr) {
            // The item of a freed mediator is cleared at once, so the tree never hands out its
            // address before the item itself goes.
            m_tree->SetItemMediator(ownItem, nullptr);
        }
    }
    // The item is deleted only after every mediator of the subtree is gone.
    m_tree->DeleteItem(item);
    MarkModified();
    return true;
}

bool TfrmProjectView::DeleteSelectedNode() {
    return m_tree != nullptr && DeleteNode(m_tree->GetSelectedItem());
}

QNodeMediator* TfrmProjectView::GetSelectedMediator() const {
    if (m_tree == nullptr) {
        return nullptr;
    }
    CTreeItem* selected = m_tree->GetSelectedItem();
    return selected != nullptr ? m_tree->GetItemMediator(selected) : nullptr;
}

QNodeMediator* TfrmProjectView::GetRootMediator() const {
    // With no bound node this yields null without asking the tree, so a root item not bound in
    // this view is not taken for the project root.
    if (m_tree == nullptr || m_nodes.empty()) {
        return nullptr;
    }
    CTreeItem* root = m_tree->GetRootItem();
    return root != nullptr ? m_tree->GetItemMediator(root) : nullptr;
}

void TfrmProjectView::DestroyAllNodes() {
    std::vector<QNodeMediator*> all;
    if (m_tree != nullptr) {
        if (CTreeItem* root = m_tree->GetRootItem()) {
            CollectSubtree(root, all);
        }
    }
    // Nodes the tree does not reach (none in a sound project) go as well.
    for (const auto& entry : m_owned) {
        if (std::find(all.begin(), all.end(), entry.first) == all.end()) {
            all.push_back(entry.first);
        }
    }
    for (QNodeMediator* mediator : all) {
        if (mediator->IsProxy()) {
            mediator->Unlink();
        }
    }
    if (m_tree != nullptr) {
        // The items must not keep pointers to mediators that are gone.
        for (const auto& entry : m_nodes) {
            m_tree->SetItemMediator(entry.second.m_item, nullptr);
        }
        // The root item goes only when this view bound nodes, so a tree holding no nodes of this
        // view is left alone.
        if (CTreeItem* root = m_tree->GetRootItem(); root != nullptr && !m_nodes.empty()) {
            m_tree->DeleteItem(root);
        }
    }
    for (QNodeMediator* mediator : all) {
        DestroyMediator(mediator);
    }
    // Both maps are cleared at the end even though DestroyMediator erased the listed entries one
    // by one.
    m_nodes.clear();
    m_owned.clear();
}

const CTreeItemRecord* TfrmProjectView::FindRecord(QNodeMediator* mediator) const {
    const auto it = m_nodes.find(mediator);
    return it != m_nodes.end() ? &it->second : nullptr;
}

bool TfrmProjectView::IsNodeMediatorInProject(QNodeMediator* mediator) const {
    return m_nodes.count(mediator) != 0;
}

size_t TfrmProjectView::CountUsersOfOverlayPicture(uint32_t overlayId) const {
    size_t count = 0;
    for (const auto& entry : m_nodes) {
        QNodeMediator* mediator = entry.first;
        const QOverlayOptions* options = mediator->GetOverlayOptions();
        // The node's own overlay choice counts once and each of its scans that uses the overlay
        // adds one more; for example a node set to overlay 7 with two scans on 7 counts 3.
        if (options != nullptr && static_cast<uint32_t>(options->m_overlayId) == overlayId) {
            ++count;
        }
        count += mediator->CountScansUsingOverlay(overlayId);
    }
    return count;
}

void TfrmProjectView::RefreshAllNodeViews() {
    for (const auto& entry : m_nodes) {
        entry.first->RefreshAllViews();
    }
}

void TfrmProjectView::RebuildAllNodeViews(bool rebuild) {
    for (const auto& entry : m_nodes) {
        // Each node's rebuild flags are set before its views refresh, so the refresh sees the new
        // flags.
        entry.first->SetViewRebuildFlags(rebuild);
        entry.first->RefreshAllViews();
    }
}

void TfrmProjectView::RelayoutViewFrames() {
    for (const auto& entry : m_nodes) {
        entry.first->RelayoutViews();
    }
}

void TfrmProjectView::ReapplyViewFramePlacements() {
    for (const auto& entry : m_nodes) {
        entry.first->ReapplyPlacement();
    }
}

// --- Node container ---

QNodeMediator* TfrmProjectView::GetParentMediator(QNodeMediator& mediator) {
    const auto record = m_nodes.find(&mediator);
    if (record != m_nodes.end() && m_tree != nullptr) {
        // The root, and any mediator not bound here, has the Preferences node as its parent, the
        // same as Save writes.
        if (CTreeItem* parentItem = m_tree->GetParentItem(record->second.m_item)) {
            return m_tree->GetItemMediator(parentItem);
        }
    }
    return GetPreferencesMediator();
}

QNodeMediator* TfrmProjectView::GetPreferencesMediator() const {
    return m_owner.GetPreferencesMediator();
}

std::vector<QNodeMediator*> TfrmProjectView::GetChildMediators(QNodeMediator& parent) {
    std::vector<QNodeMediator*> children;
    const auto record = m_nodes.find(&parent);
    // A parent not bound in this view has no children here; items whose mediator was cleared are
    // skipped as well.
    if (record == m_nodes.end() || m_tree == nullptr) {
        return children;
    }
    for (CTreeItem* child = m_tree->GetFirstChildItem(record->second.m_item); child != nullptr;
         child = m_tree->GetNextSiblingItem(child)) {
        if (QNodeMediator* mediator = m_tree->GetItemMediator(child)) {
            children.push_back(mediator);
        }
    }
    return children;
}

// The code is ignored: every update refreshes both the label and the images.
void TfrmProjectView::UpdateNodeItem(QNodeMediator& mediator, int32_t /*code*/) {
    const auto record = m_nodes.find(&mediator);
    if (record != m_nodes.end() && m_tree != nullptr) {
        RefreshItem(record->second);
    }
}

QNodeMediator* TfrmProjectView::AddChildNode(QNodeMediator& parent, uint16_t kind) {
    const auto record = m_nodes.find(&parent);
    // A parent not bound in this view gets no child; otherwise the node goes through AddNode, so
    // it is marked modified and exceptions are shown, not thrown.
    if (record == m_nodes.end()) {
        return nullptr;
    }
    return AddNode(record->second.m_item, CViewTree::kLast, kind);
}

bool TfrmProjectView::DeleteChildNode(QNodeMediator& child) {
    const auto record = m_nodes.find(&child);
    // Goes through DeleteNode, so the root and scanning nodes are refused just as from the tree.
    return record != m_nodes.end() && DeleteNode(record->second.m_item);
}

void TfrmProjectView::AddSpectralScanDataToList(CSpectralScanData& scan, bool live, bool newEntry,
                                                QNodeMediator& mediator) {
    // Without a form view the scan is not listed; the four list methods below behave alike.
    if (m_formView != nullptr) {
        m_formView->AddSpectralScanDataToList(scan, live, newEntry, mediator);
    }
}

void TfrmProjectView::AddSpatialScanDataToList(CSpatialScanData& scan, bool live, bool newEntry,
                                               QNodeMediator& mediator) {
    if (m_formView != nullptr) {
        m_formView->AddSpatialScanDataToList(scan, live, newEntry, mediator);
    }
}

void TfrmProjectView::AddSpectralSpatialScanDataToList(CSpectralSpatialScanData& scan, bool live,
                                                       QNodeMediator& mediator) {
    if (m_formView != nullptr) {
        m_formView->AddSpectralSpatialScanDataToList(scan, live, mediator);
    }
}

void TfrmProjectView::AddHandHeldProbeScanDataToList(CHandHeldProbeScanData& scan, bool live,
                                                     QNodeMediator& mediator) {
    if (m_formView != nullptr) {
        m_formView->AddHandHeldProbeScanDataToList(scan, live, mediator);
    }
}

} // namespace orv
