/*
 * Implements the project tree's searches and subtree copying over the abstract item accessors that
 * the window side supplies. Every search walks depth first with GetFirstChildItem and
 * GetNextSiblingItem and reads each item's mediator. CopyNodeSubtree makes and deletes nodes
 * through the project view's node container, not through AddChild and DeleteItem directly.
 * RelinkCopiedReportNodes works on the copied-settings marks that such copies carry.
 */
#include "project/workspace/CViewTree.h"

#include "core/TypeIds.h"
#include "platform/CLocale.h"
#include "project/nodes/QNodeMediator.h"
#include "project/workspace/TfrmProjectView.h"

#include <vector>

namespace orv {

CViewTree::~CViewTree() = default;

// Searches in preorder: each item is tested, then its whole subtree, before its next sibling, so
// the first match in display order wins. An item without a mediator is not a match, but its
// children are still searched.
CTreeItem* CViewTree::FindNodeItem(CTreeItem* item, uint32_t nodeId) {
    for (; item != nullptr; item = GetNextSiblingItem(item)) {
        QNodeMediator* mediator = GetItemMediator(item);
        if (mediator != nullptr && mediator->GetNodeID() == nodeId) {
            return item;
        }
        if (CTreeItem* found = FindNodeItem(GetFirstChildItem(item), nodeId)) {
            return found;
        }
    }
    return nullptr;
}

void CViewTree::SetNodeItemText(uint32_t nodeId, const std::string& text) {
    // An ID that no item carries leaves every label as it is.
    if (CTreeItem* item = FindNodeItem(GetRootItem(), nodeId)) {
        SetItemLabel(item, text);
    }
}

// Climbs parent links from `item` until they run out, so the cost is the depth of `item`. A null
// `item` answers false, even when `top` is null too.
bool CViewTree::IsInSubtree(CTreeItem* item, CTreeItem* top) {
    for (; item != nullptr; item = GetParentItem(item)) {
        if (item == top) {
            return true;
        }
    }
    return false;
}

bool CViewTree::CopyNodeSubtree(CTreeItem* destination, CTreeItem* source, bool withData,
                                std::string* failure) {
    // The container is checked before the source, so a missing container is the only early failure
    // that fills `failure`. A null destination or a source item without a mediator fails silently.
    TfrmProjectView* container = GetNodeContainer();
    if (container == nullptr) {
        if (failure != nullptr) {
            *failure = kNoNodeContainerText;
        }
        return false;
    }
    QNodeMediator* original = GetItemMediator(source);
    if (destination == nullptr || original == nullptr) {
        return false;
    }
    std::vector<CTreeItem*> children;
    for (CTreeItem* child = GetFirstChildItem(source); child != nullptr; child = GetNextSiblingItem(child)) {
        children.push_back(child);
    }
    // AddNode has told the user when the node could not be made.
    QNodeMediator* copy = container->AddNode(destination, kLast, original->GetKind());
    // The copy's tree item is looked up through the container's record, because AddNode returns
    // only the mediator.
    const CTreeItemRecord* record = copy != nullptr ? container->FindRecord(copy) : nullptr;
    if (record == nullptr) {
        return false;
    }
    CTreeItem* copyItem = record->m_item;
    // The settings are copied before the scans and the name last, so the name set at the end is
    // the one the copy keeps.
    copy->CopyNodeSettingsFrom(*original);
    if (withData && !copy->CopyScanDataFrom(*original)) {
        if (failure != nullptr) {
            *failure = FormatC(kScanDataCopyFailedText, original->GetName().c_str());
        }
        // At this point the copy has no children yet, so deleting its item removes only the node
        // just made.
        container->DeleteNode(copyItem);
        return false;
    }
    copy->SetName(original->GetName());
    container->UpdateNodeItem(*copy, 0);
    for (CTreeItem* child : children) {
        // A failing child returns at once. The children already copied sit below `copyItem`, which
        // the deletion on the next line removes.
        if (!CopyNodeSubtree(copyItem, child, withData, failure)) {
            container->DeleteNode(copyItem);
            return false;
        }
    }
    return true;
}

// Unlike FindNodeItem, this search starts at one item and descends only into its children. It
// never moves on to the siblings of `item`, so the search stays inside that item's subtree.
QNodeMediator* CViewTree::FindCopyOf(CTreeItem* item, uint32_t sourceId) {
    if (item == nullptr) {
        return nullptr;
    }
    QNodeMediator* mediator = GetItemMediator(item);
    // A node counts as a copy only when its settings-copied mark is set and the mark names
    // `sourceId`. A node that merely shares the name or kind does not count.
    if (mediator != nullptr && mediator->IsSettingsCopied() && mediator->GetSettingsSourceID() == sourceId) {
        return mediator;
    }
    for (CTreeItem* child = GetFirstChildItem(item); child != nullptr; child = GetNextSiblingItem(child)) {
        if (QNodeMediator* found = FindCopyOf(child, sourceId)) {
            return found;
        }
    }
    return nullptr;
}

// Only a report node that has a parent item is relinked. The search scope is that parent, so
// copies anywhere among the report's siblings and their subtrees are found. For example, if a
// buffer names node 7 and a sibling node 12 was copied from node 7, the buffer is set to name node
// 12.
void CViewTree::RelinkReportNode(CTreeItem* report) {
    QNodeMediator* mediator = GetItemMediator(report);
    CTreeItem* scope = GetParentItem(report);
    if (mediator == nullptr || scope == nullptr || mediator->GetKind() != kTypeWordReportNode) {
        return;
    }
    std::vector<_ReportGeneratorDataBuffer> buffers = mediator->GetReportBuffers();
    bool relinked = false;
    for (_ReportGeneratorDataBuffer& buffer : buffers) {
        QNodeMediator* copy = FindCopyOf(scope, static_cast<uint32_t>(buffer.m_NodeId));
        // The report node itself is skipped, so it never points at itself. A buffer whose node has
        // no copy in scope keeps its ID.
        if (copy != nullptr && copy != mediator) {
            buffer.m_NodeId = static_cast<int32_t>(copy->GetNodeID());
            relinked = true;
        }
    }
    // The buffers are written back only when at least one changed.
    if (relinked) {
        mediator->SetReportBuffers(std::move(buffers));
    }
}

void CViewTree::RelinkCopiedReportNodes(CTreeItem* item) {
    if (item == nullptr) {
        return;
    }
    // The item is handled before its children. Each report node then searches its own parent's
    // subtree.
    RelinkReportNode(item);
    for (CTreeItem* child = GetFirstChildItem(item); child != nullptr; child = GetNextSiblingItem(child)) {
        RelinkCopiedReportNodes(child);
    }
}

} // namespace orv
