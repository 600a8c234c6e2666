/*
 * A QTreeWidget that shows the project's node tree and turns mouse, keyboard and context-menu
 * input into node operations. Each item added through AddChild gets a CTreeItem record in
 * m_records holding the node's mediator, kind, depth, parent and cached index, and lookups go from
 * a widget item to its record through m_records.Find. Nodes are created and deleted through the
 * open project view, a selection change refreshes the scan data list through the selected
 * mediator, and runs go through m_controller. m_current holds the node last made current and is
 * cleared when its record goes or the user chooses another node. A single-shot timer delays the
 * tool-tip for the hovered label.
 */
#include "app/panes/CViewTreeWidget.h"

#include "app/QtConversions.h"
#include "app/RunRequestTimes.h"
#include "app/controls/RemoveDuplicateMenuSeparators.h"
#include "app/controls/WrapToWidth.h"
#include "app/panes/CNodeImageList.h"
#include "app/panes/CViewTreeDelegate.h"
#include "app/panes/CViewTreeMenu.h"
#include "app/projectwindows/CChildFrame.h"
#include "core/QScanOptions.h"
#include "core/TypeIds.h"
#include "platform/CLocale.h"
#include "platform/msg/MessageTarget.h"
#include "platform/ui/Prompt.h"
#include "project/nodes/QNodeMediator.h"
#include "project/nodes/QScanEngineLink.h"
#include "project/windowinterfaces/QMainFrame.h"
#include "project/windowinterfaces/QProjectFormView.h"
#include "project/windowinterfaces/QScanDataList.h"
#include "project/windowinterfaces/QSettingsSheet.h"
#include "project/workspace/TfrmMainApp.h"
#include "project/workspace/TfrmProjectView.h"
#include "protocol/QUIBBStateController.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollBar>
#include <QToolTip>

#include <algorithm>
#include <limits>

namespace orv {
namespace {

// Workflow state that offers Run when the tree sits in no project window.
constexpr int32_t kStateReady = 2;

// Kinds that gather scans themselves: IsNodeEmpty counts their scan data, and AddNode opens their
// view.
bool IsScanKind(uint16_t kind) {
    return kind == kTypeSpectralScanNode || kind == kTypeSpatialScanNode ||
           kind == kTypeSpectralSpatialScanNode || kind == kTypeHandHeldProbeScanNode;
}

// Kinds built from two compared scans: IsNodeEmpty treats them as empty unless both sources are
// set.
bool IsTwoSourceKind(uint16_t kind) {
    return kind == kTypeSpectralComparisonNode || kind == kTypeSpatialComparisonNode ||
           kind == kTypeSpectralOverlayNode || kind == kTypeBlindSpotReductionNode;
}

// A node without scan options counts as not interleaved.
bool IsInterleaved(QNodeMediator& mediator) {
    QScanOptions* options = mediator.GetScanOptions();
    return options != nullptr && options->GetInterleavedScan() != 0;
}

} // namespace

CViewTreeWidget::CViewTreeWidget(QWidget* parent) : QTreeWidget(parent) {
    setHeaderHidden(true);
    setColumnCount(1);
    setUniformRowHeights(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setIconSize(QSize(CNodeImageList::kImageSize, CNodeImageList::kImageSize));
    setMouseTracking(true);
    setFrameShape(QFrame::Box);
    QPalette white = palette();
    white.setColor(QPalette::Base, Qt::white);
    setPalette(white);
    // The delegate is built with a reference to this tree and draws its items.
    m_delegate = new CViewTreeDelegate(*this);
    setItemDelegate(m_delegate);
    // Nodes are dragged by the tree itself (a copy or move inside the project), not through the
    // clipboard's drag and drop.
    setDragEnabled(false);
    setDragDropMode(QAbstractItemView::NoDragDrop);
    // Scrolling by the user leaves the current node.
    connect(verticalScrollBar(), &QAbstractSlider::actionTriggered, this,
            [this](int) { m_current = nullptr; });
    // Each newly hovered label restarts the timer, so the tip appears only after the pointer has
    // rested kTipDelayMs on one item.
    m_tipTimer.setSingleShot(true);
    m_tipTimer.setInterval(kTipDelayMs);
    connect(&m_tipTimer, &QTimer::timeout, this, [this] { ShowToolTipNow(); });
    // Held as a member so another runner can be set; the default blocks in exec and returns the
    // chosen action, or null when the popup is dismissed.
    m_menuRunner = [](QMenu& menu, const QPoint& globalPoint) { return menu.exec(globalPoint); };
}

// A drag in progress is ended first, and the timer is stopped so no tip fires during destruction.
// The records go before the items they point at are cleared.
CViewTreeWidget::~CViewTreeWidget() {
    if (m_bDragging) {
        StopNodeDrag();
    }
    m_tipTimer.stop();
    m_records.Clear();
    clear();
}

// --- QProjectTree ---

void CViewTreeWidget::Repaint() {
    // update alone would wait for the event loop; repaint draws at once.
    viewport()->update();
    viewport()->repaint();
}

// Does nothing if the mediator has no record.
void CViewTreeWidget::SelectNode(QNodeMediator& mediator) {
    SelectNodeItem(GetRootItem(), &mediator);
}

// --- Items ---

CTreeItem* CViewTreeWidget::AddChild(CTreeItem* parent, int32_t position, const std::string& label,
                                     QNodeMediator* mediator, bool expand) {
    // The record and its widget item are made together. The record keeps the raw item pointer,
    // m_records takes ownership of the record, and the QTreeWidget owns the item once it is
    // inserted.
    auto record = std::make_unique<CTreeItem>();
    record->m_tree = this;
    record->m_name = label;
    record->m_mediator = mediator;
    auto* item = new QTreeWidgetItem();
    record->m_item = item;
    item->setText(0, CodePageToQString(label));
    int32_t image = 0;
    // With no parent, the item becomes a top-level project node with image 0, and its hint is its
    // place among the top-level items.
    if (parent == nullptr) {
        record->m_kind = kTypeProjectNode;
        record->m_depth = 0;
        record->m_indexHint = topLevelItemCount();
        addTopLevelItem(item);
    } else {
        // A child with no mediator gets kind 0.
        record->m_kind = mediator != nullptr ? mediator->GetKind() : 0;
        record->m_depth = parent->m_depth + 1;
        record->m_parent = parent;
        const int count = parent->m_item->childCount();
        // Any out-of-range position appends; for example, position 7 with 3 children inserts at 3,
        // and -1 also inserts at 3.
        const int at = position < 0 || position > count ? count : position;
        parent->m_item->insertChild(at, item);
        record->m_indexHint = at;
        image = CNodeImageList::ImageOfKind(record->m_kind);
    }
    item->setIcon(0, CNodeImageList::Instance().Icon(image));
    CTreeItem* added = m_records.Append(std::move(record));
    // The parent is opened so the new child shows, and the scroll to it is deferred.
    if (parent != nullptr) {
        parent->m_item->setExpanded(true);
        ScheduleScrollTo(parent->m_item);
    }
    if (expand) {
        item->setExpanded(true);
    }
    return added;
}

void CViewTreeWidget::ScheduleScrollTo(QTreeWidgetItem* item) {
    // A load adds thousands of items: the view is scrolled once, to the last parent asked for, when
    // control returns to the event loop.
    m_pendingScroll = QPersistentModelIndex(indexFromItem(item));
    // A scroll is already queued and will use the index just stored.
    if (m_scrollScheduled) {
        return;
    }
    m_scrollScheduled = true;
    // Because the timer uses this as its context, the call is dropped if the widget is destroyed
    // first.
    QTimer::singleShot(0, this, [this] {
        m_scrollScheduled = false;
        // The persistent index turns invalid if that item was deleted in the meantime.
        if (m_pendingScroll.isValid()) {
            scrollTo(m_pendingScroll);
        }
        m_pendingScroll = QPersistentModelIndex();
    });
}

// The record's name and the shown text are kept in step; the label is code-page text converted for
// display.
void CViewTreeWidget::SetItemLabel(CTreeItem* item, const std::string& label) {
    if (item == nullptr) {
        return;
    }
    item->m_name = label;
    item->m_item->setText(0, CodePageToQString(label));
}

// Only stored on the record; the widget's icon is not changed here.
void CViewTreeWidget::SetItemImages(CTreeItem* item, int32_t image, int32_t selectedImage) {
    if (item != nullptr) {
        item->m_modelImage = image;
        item->m_modelSelectedImage = selectedImage;
    }
}

void CViewTreeWidget::SetItemMediator(CTreeItem* item, QNodeMediator* mediator) {
    if (item == nullptr) {
        return;
    }
    // Dropping m_current when its record gets another mediator keeps m_current off a node that no
    // longer sits in the tree.
    if (item->m_mediator != nullptr && item->m_mediator == m_current && mediator != m_current) {
        m_current = nullptr;
    }
    m_records.SetMediator(item, mediator);
}

// Bounds-checked child access: null for a null parent or a bad index.
QTreeWidgetItem* CViewTreeWidget::ChildItem(QTreeWidgetItem* parent, int index) const {
    return parent != nullptr && index >= 0 && index < parent->childCount() ? parent->child(index) : nullptr;
}

// m_indexHint caches the record's place among its siblings. It is trusted while the child at that
// index is still this item; otherwise a linear indexOfChild refreshes it. For example, with hint 2
// after an earlier sibling was removed, child 2 is now another item, so the real index 1 is
// stored.
int CViewTreeWidget::IndexOf(const CTreeItem& record) const {
    QTreeWidgetItem* parent = record.m_parent != nullptr ? record.m_parent->m_item : invisibleRootItem();
    if (ChildItem(parent, record.m_indexHint) != record.m_item) {
        record.m_indexHint = parent->indexOfChild(record.m_item);
    }
    return record.m_indexHint;
}

// The hint is set here so a following GetNextSiblingItem needs no search.
CTreeItem* CViewTreeWidget::GetFirstChildItem(CTreeItem* item) {
    if (item == nullptr) {
        return nullptr;
    }
    CTreeItem* child = m_records.Find(ChildItem(item->m_item, 0));
    if (child != nullptr) {
        child->m_indexHint = 0;
    }
    return child;
}

// The next sibling is found at the cached index plus 1, and its hint is set, so stepping through
// siblings costs no search per step. Gives null past the last child or for an item without a
// record.
CTreeItem* CViewTreeWidget::GetNextSiblingItem(CTreeItem* item) {
    if (item == nullptr) {
        return nullptr;
    }
    QTreeWidgetItem* parent = item->m_parent != nullptr ? item->m_parent->m_item : invisibleRootItem();
    const int index = IndexOf(*item) + 1;
    CTreeItem* next = m_records.Find(ChildItem(parent, index));
    if (next != nullptr) {
        next->m_indexHint = index;
    }
    return next;
}

// The current item can hold the keyboard focus without being selected, and that counts as no
// selection.
CTreeItem* CViewTreeWidget::GetSelectedTreeNode() const {
    QTreeWidgetItem* item = currentItem();
    return item != nullptr && item->isSelected() ? m_records.Find(item) : nullptr;
}

bool CViewTreeWidget::IsSelectedNode(const QNodeMediator* mediator) const {
    const CTreeItem* selected = GetSelectedTreeNode();
    return selected != nullptr && mediator != nullptr && selected->m_mediator == mediator;
}

void CViewTreeWidget::SelectTreeNode(CTreeItem* record) {
    if (record != nullptr) {
        setCurrentItem(record->m_item);
    }
}

// Linear scan over all records, and the first match wins; found keeps later matches from replacing
// it.
CTreeItem* CViewTreeWidget::FindRecordByNodeId(uint32_t nodeId) const {
    CTreeItem* found = nullptr;
    m_records.ForEach([&found, nodeId](CTreeItem& record) {
        if (found == nullptr && record.m_mediator != nullptr && record.m_mediator->GetNodeID() == nodeId) {
            found = &record;
        }
    });
    return found;
}

void CViewTreeWidget::SetNodeItemText(uint32_t nodeId, const std::string& text) {
    SetItemLabel(FindRecordByNodeId(nodeId), text);
}

bool CViewTreeWidget::HasChildItems(CTreeItem* item) const {
    return item != nullptr && item->m_item->childCount() > 0;
}

// kRoot and kCaret ignore item, while the other relations need it.
CTreeItem* CViewTreeWidget::GetRelatedItem(CTreeItem* item, uint32_t relation) {
    switch (relation) {
    case kRoot:
        return GetRootItem();
    case kCaret:
        return GetSelectedTreeNode();
    default:
        break;
    }
    if (item == nullptr) {
        return nullptr;
    }
    switch (relation) {
    case kNext:
        return GetNextSiblingItem(item);
    case kPrevious: {
        QTreeWidgetItem* parent = item->m_parent != nullptr ? item->m_parent->m_item : invisibleRootItem();
        // At index 0 this asks for index -1, which ChildItem turns into null.
        return m_records.Find(ChildItem(parent, IndexOf(*item) - 1));
    }
    case kParent:
        return item->m_parent;
    case kChild:
        return GetFirstChildItem(item);
    default:
        return nullptr;
    }
}

// Post-order, so children's records go before their parent's. Only records are removed here, and
// the caller deletes the widget items. Clearing m_current and the tip keeps neither pointing at a
// freed record.
void CViewTreeWidget::RemoveRecords(QTreeWidgetItem* item) {
    for (int i = item->childCount() - 1; i >= 0; --i) {
        RemoveRecords(item->child(i));
    }
    CTreeItem* record = m_records.Find(item);
    if (record == nullptr) {
        return;
    }
    if (record->m_mediator != nullptr && record->m_mediator == m_current) {
        m_current = nullptr;
    }
    if (record == m_tipItem) {
        HideToolTip();
    }
    m_records.Remove(record);
}

// Deleting a QTreeWidgetItem also deletes its children, so the records of the whole subtree are
// removed first.
void CViewTreeWidget::DeleteItem(CTreeItem* item) {
    if (item == nullptr) {
        return;
    }
    QTreeWidgetItem* widgetItem = item->m_item;
    RemoveRecords(widgetItem);
    delete widgetItem;
}

// Null means the selected node.
void CViewTreeWidget::DeleteItemSubtree(CTreeItem* record) {
    if (record == nullptr) {
        record = GetSelectedTreeNode();
    }
    if (record == nullptr) {
        return;
    }
    QTreeWidgetItem* item = record->m_item;
    if (record->m_parent == nullptr) {
        // The root stays; its children go.
        const QList<QTreeWidgetItem*> children = item->takeChildren();
        for (QTreeWidgetItem* child : children) {
            RemoveRecords(child);
            delete child;
        }
        return;
    }
    RemoveRecords(item);
    delete item;
}

// Pre-order over the subtree, without the starting item itself. Null falls back to the selection;
// the recursive calls always pass a child.
void CViewTreeWidget::CollectSubtreeNodes(CTreeItem* item, std::vector<QNodeMediator*>& mediators) const {
    if (item == nullptr) {
        item = GetSelectedTreeNode();
    }
    if (item == nullptr) {
        return;
    }
    for (int i = 0; i < item->m_item->childCount(); ++i) {
        CTreeItem* child = m_records.Find(item->m_item->child(i));
        if (child == nullptr) {
            continue;
        }
        if (child->m_mediator != nullptr) {
            mediators.push_back(child->m_mediator);
        }
        CollectSubtreeNodes(child, mediators);
    }
}

// Direct children only, unlike CollectSubtreeNodes; an unknown id leaves mediators unchanged.
void CViewTreeWidget::GetChildNodeMediators(uint32_t nodeId, std::vector<QNodeMediator*>& mediators) const {
    const CTreeItem* parent = FindRecordByNodeId(nodeId);
    if (parent == nullptr) {
        return;
    }
    for (int i = 0; i < parent->m_item->childCount(); ++i) {
        const CTreeItem* child = m_records.Find(parent->m_item->child(i));
        if (child != nullptr && child->m_mediator != nullptr) {
            mediators.push_back(child->m_mediator);
        }
    }
}

TfrmProjectView* CViewTreeWidget::GetNodeContainer() const {
    return m_project != nullptr ? m_project->GetOpenProject() : nullptr;
}

// The project view adds the node at the end. Gives null when the parent id is unknown or no
// project is open.
QNodeMediator* CViewTreeWidget::AddChildNode(uint32_t parentNodeId, uint16_t kind) {
    CTreeItem* parent = FindRecordByNodeId(parentNodeId);
    TfrmProjectView* container = GetNodeContainer();
    if (parent == nullptr || container == nullptr) {
        return nullptr;
    }
    return container->AddNode(parent, CViewTree::kLast, kind);
}

// The centre frequency is the key. A node without options gets minus infinity, so it sorts before
// every real key.
float CViewTreeWidget::SortKeyOf(QNodeMediator& mediator) {
    const QScanOptions* options = mediator.GetScanOptions();
    return options != nullptr ? options->GetCenterFrequency() : -std::numeric_limits<float>::infinity();
}

QNodeMediator* CViewTreeWidget::AddChildNodeSorted(uint32_t parentNodeId, uint16_t kind, float key) {
    CTreeItem* parent = FindRecordByNodeId(parentNodeId);
    TfrmProjectView* container = GetNodeContainer();
    if (parent == nullptr || container == nullptr) {
        return nullptr;
    }
    // Scans backwards for the last child whose key is not above key and inserts right after it, so
    // equal keys keep their order of insertion. For example, with keys 1, 5, 5, 9 and key 5, the
    // scan stops at index 2 and the position is 3. Children without a mediator are passed over,
    // and if none qualifies, the node goes first.
    int32_t position = 0;
    for (int i = parent->m_item->childCount() - 1; i >= 0; --i) {
        const CTreeItem* child = m_records.Find(parent->m_item->child(i));
        if (child != nullptr && child->m_mediator != nullptr && !(SortKeyOf(*child->m_mediator) > key)) {
            position = i + 1;
            break;
        }
    }
    return container->AddNode(parent, position, kind);
}

// The project view does the deletion.
void CViewTreeWidget::DeleteNodeItem(uint32_t nodeId) {
    CTreeItem* record = FindRecordByNodeId(nodeId);
    TfrmProjectView* container = GetNodeContainer();
    if (record != nullptr && container != nullptr) {
        container->DeleteNode(record);
    }
}

// Selects and scrolls only when the mediator's record lies inside start's subtree (start
// included), found by walking up the parents.
void CViewTreeWidget::SelectNodeItem(CTreeItem* start, QNodeMediator* mediator) {
    CTreeItem* record = m_records.FindByMediator(mediator);
    if (record == nullptr || start == nullptr) {
        return;
    }
    const CTreeItem* above = record;
    while (above != nullptr && above != start) {
        above = above->m_parent;
    }
    if (above == nullptr) {
        return;
    }
    SelectTreeNode(record);
    scrollToItem(record->m_item);
}

// The same mediator again does nothing, so repeated calls neither reselect nor refill. Null clears
// it and leaves the selection alone.
void CViewTreeWidget::SetCurrentNode(QNodeMediator* mediator) {
    if (mediator == m_current) {
        return;
    }
    m_current = mediator;
    if (mediator != nullptr) {
        SelectNodeItem(GetRootItem(), mediator);
        ShowSelectedNodeScanData();
    }
}

// --- Actions ---

void CViewTreeWidget::ShowSelectedNodeViews() {
    // A selection without a mediator gets nothing.
    const CTreeItem* selected = GetSelectedTreeNode();
    if (selected == nullptr || selected->m_mediator == nullptr) {
        return;
    }
    switch (selected->m_kind) {
    // A report node opens its generator sheet instead.
    case kTypeWordReportNode:
        OpenReportGenerator();
        break;
    case kTypeProjectNode:
    case kTypeModuleNode:
        // Nothing to open: the user is told rather than left with an item that does nothing.
        ShowPrompt(FormatC(kNoViewsFormat, selected->m_name.c_str()), "", PromptButtons::Ok,
                   PromptIcon::Information);
        break;
    default:
        // The node's views, opened or brought to the top.
        selected->m_mediator->ViewNode();
        break;
    }
}

// Refills the shared scan data list for the selected node, then marks the scan on display.
void CViewTreeWidget::ShowSelectedNodeScanData() {
    const CTreeItem* record = GetSelectedTreeNode();
    if (record == nullptr || record->m_mediator == nullptr) {
        return;
    }
    QNodeMediator& mediator = *record->m_mediator;
    if (HoldsScanData(record->m_kind)) {
        mediator.FillScanDataList(record->m_kind);
    } else {
        // The project node and every other kind: an empty list.
        mediator.ClearScanDataList();
    }
    mediator.SelectDisplayedScanInList();
}

// The four scan kinds, the two-source kinds and the scripting module.
bool CViewTreeWidget::HoldsScanData(uint16_t kind) {
    switch (kind) {
    case kTypeSpectralScanNode:
    case kTypeSpatialScanNode:
    case kTypeSpectralSpatialScanNode:
    case kTypeHandHeldProbeScanNode:
    case kTypeSpatialComparisonNode:
    case kTypeSpectralComparisonNode:
    case kTypeSpectralOverlayNode:
    case kTypeBlindSpotReductionNode:
    case kTypeSpectralSpatialScriptingModuleNode:
        return true;
    default:
        return false;
    }
}

// The nearest CChildFrame above this widget, or null when there is none.
CChildFrame* CViewTreeWidget::ProjectWindow() const {
    for (QWidget* widget = parentWidget(); widget != nullptr; widget = widget->parentWidget()) {
        if (auto* window = dynamic_cast<CChildFrame*>(widget)) {
            return window;
        }
    }
    return nullptr;
}

// Refuses, with a prompt, modes the kind can't run: spectral runs either way; spatial runs
// continuously only when not interleaved; spectral/spatial, scripting and probe run once only;
// every other kind can't run.
bool CViewTreeWidget::CanRunSelectedNode(bool continuous) {
    // A press made while the last run was going starts no second one once it ended.
    if (RunRequestTimes::Instance().IsInputFromBeforeLastRunEnd()) {
        return false;
    }
    const CTreeItem* record = GetSelectedTreeNode();
    if (record == nullptr || record->m_mediator == nullptr) {
        return false;
    }
    QNodeMediator& mediator = *record->m_mediator;
    const char* refusal = nullptr;
    switch (record->m_kind) {
    case kTypeSpectralScanNode:
        break;
    case kTypeSpatialScanNode:
        if (continuous && IsInterleaved(mediator)) {
            refusal = kInterleavedRunText;
        }
        break;
    case kTypeSpectralSpatialScanNode:
    case kTypeSpectralSpatialScriptingModuleNode:
    case kTypeHandHeldProbeScanNode:
        if (continuous) {
            refusal = kNoContinuousRunText;
        }
        break;
    default:
        refusal = kNoRunText;
        break;
    }
    if (refusal != nullptr) {
        ShowPrompt(refusal, "", PromptButtons::Ok, PromptIcon::None);
        return false;
    }
    // Asked for while the program connects, the run waits for the connection (the node selected
    // when it starts is run).
    if (CChildFrame* window = ProjectWindow();
        window != nullptr &&
        window->RunOnceConnected([this, continuous] { CanRunSelectedNode(continuous); })) {
        return true;
    }
    // The result says whether the controller started the run; the node's view opens either way.
    const bool started = m_controller != nullptr && m_controller->RunScan(mediator, continuous);
    mediator.ViewNode();
    return started;
}

// Scripting modules are never added here. The new node is selected; a user composite node skips
// the scan list refresh and the settings sheet, and scan and two-source kinds also open their
// view.
bool CViewTreeWidget::AddNode(uint16_t kind) {
    if (kind == kTypeSpectralSpatialScriptingModuleNode || GetSelectedTreeNode() == nullptr ||
        m_project == nullptr) {
        return false;
    }
    QNodeMediator* added = m_project->AddNodeToSelected(kind);
    if (added == nullptr) {
        return false;
    }
    SelectNodeItem(GetRootItem(), added);
    if (kind != kTypeSpectralSpatialUserCompositeNode) {
        ShowSelectedNodeScanData();
        OpenNodeOptions(added);
    }
    if (IsScanKind(kind) || IsTwoSourceKind(kind)) {
        added->ViewNode();
    }
    return true;
}

// Unlike AddNode, no kind is refused and the settings always open.
void CViewTreeWidget::AddNodeWithView(uint16_t kind, bool openView) {
    if (m_project == nullptr || GetSelectedTreeNode() == nullptr) {
        return;
    }
    QNodeMediator* added = m_project->AddNodeToSelected(kind);
    if (added == nullptr) {
        return;
    }
    SelectNodeItem(GetRootItem(), added);
    ShowSelectedNodeScanData();
    OpenNodeOptions(added);
    if (openView) {
        added->ViewNode();
    }
}

bool CViewTreeWidget::DeleteSelectedNode() {
    return m_project != nullptr && m_project->DeleteSelectedNode();
}

void CViewTreeWidget::ConfirmAndDeleteSelectedNode() {
    if (GetSelectedTreeNode() == nullptr) {
        return;
    }
    if (ShowPrompt(kDeleteNodeText, kDeleteNodeCaption, PromptButtons::OkCancel, PromptIcon::Information) ==
        PromptAnswer::Cancel) {
        return;
    }
    // A refusal (the root, a scan running below) has told the user and changed nothing.
    if (!DeleteSelectedNode()) {
        return;
    }
    // Afterwards the root is selected and the list refilled for it; m_current is cleared because
    // its node may be gone.
    SelectTreeNode(GetRootItem());
    ShowSelectedNodeScanData();
    m_current = nullptr;
}

// Null means the selected node. Report settings open modeless beside the document view, while the
// rest block in ShowModal until closed. Gives false when the mediator offers no sheet.
bool CViewTreeWidget::OpenNodeOptions(QNodeMediator* mediator) {
    if (mediator == nullptr) {
        const CTreeItem* selected = GetSelectedTreeNode();
        mediator = selected != nullptr ? selected->m_mediator : nullptr;
    }
    if (mediator == nullptr) {
        return false;
    }
    QSettingsSheet* sheet = mediator->OpenNodeSettings();
    if (sheet == nullptr) {
        return false;
    }
    if (mediator->GetKind() == kTypeWordReportNode) {
        sheet->ShowModeless(m_documentView);
    } else {
        sheet->ShowModal();
    }
    return true;
}

void CViewTreeWidget::OpenReportGenerator() {
    const CTreeItem* selected = GetSelectedTreeNode();
    if (selected == nullptr || selected->m_mediator == nullptr || selected->m_kind != kTypeWordReportNode ||
        !OpenNodeOptions(selected->m_mediator)) {
        return;
    }
    // The sheet was raised; its report page takes the keyboard once the raise has been handled.
    QSettingsPage* page = selected->m_mediator->FindPage(QSettingsPageKind::ReportGenerator);
    // The page must be a QWidget with a window. The queued call runs after pending events, and the
    // QPointer skips it if the window was destroyed before then.
    if (auto* window = dynamic_cast<QWidget*>(page); window != nullptr && page->HasWindow()) {
        QMetaObject::invokeMethod(
            window,
            [report = QPointer<QWidget>(window)] {
                if (report != nullptr) {
                    report->activateWindow();
                    report->setFocus(Qt::OtherFocusReason);
                }
            },
            Qt::QueuedConnection);
    }
}

// --- Context menu ---

bool CViewTreeWidget::IsScriptingSpectralSpatial(const CTreeItem& record) const {
    // Matches a spectral/spatial node placed directly under a scripting module.
    return record.m_kind == kTypeSpectralSpatialScanNode && record.m_parent != nullptr &&
           record.m_parent->m_kind == kTypeSpectralSpatialScriptingModuleNode;
}

// While the report generator is open, every request gets the disabled notice. Otherwise the layout
// comes from the kind, entries that don't apply to that kind are removed by id, Node Scan Data is
// greyed for kinds without data, run entries are greyed unless Run is offered, and Delete is
// greyed while a run uses nodes.
std::unique_ptr<QMenu> CViewTreeWidget::BuildContextMenu(CTreeItem* record) {
    using namespace TreeCommand;
    if (m_project != nullptr && m_project->IsReportGeneratorOpen()) {
        return CViewTreeMenu::BuildPopup(CViewTreeMenu::kReportGeneratorPopup);
    }
    if (record == nullptr) {
        return nullptr;
    }
    // Kinds without a case use the project popup index, which BuildPopup fills with the shared
    // node layout.
    int popup = CViewTreeMenu::kProjectPopup;
    switch (record->m_kind) {
    case kTypeSpectralSpatialScanNode:
        popup = IsScriptingSpectralSpatial(*record) ? CViewTreeMenu::kScriptingPopup
                                                    : CViewTreeMenu::kProjectPopup;
        break;
    case kTypeSpectralComparisonNode:
    case kTypeSpatialComparisonNode:
    case kTypeSpectralOverlayNode:
    case kTypeBlindSpotReductionNode:
        popup = CViewTreeMenu::kComparisonPopup;
        break;
    case kTypeSpectralSpatialUserCompositeNode:
        popup = CViewTreeMenu::kUserCompositePopup;
        break;
    default:
        break;
    }
    std::unique_ptr<QMenu> menu = CViewTreeMenu::BuildPopup(popup);
    const auto remove = [&menu](std::initializer_list<uint32_t> commands) {
        CViewTreeMenu::RemoveCommands(*menu, commands);
    };
    // Removed from every popup built here, whatever the kind.
    remove({kAddNote, kAddSpatialBlindSpotReduction, kAddBlindSpotReduction, kAddScripting});
    switch (record->m_kind) {
    case kTypeModuleNode:
        remove({kRunOnce, kRunContinuously, kOpenView});
        break;
    case kTypeSpectralScanNode:
        remove({kProperties, kNodeViews, kNodeScanData, kAddSpectral, kAddSpectralSpatial, kAddHandHeldProbe,
                kAddSpatialComparison, kAddModule});
        break;
    case kTypeSpatialScanNode:
        remove({kAddSpectral, kAddSpatial, kAddSpectralSpatial, kAddHandHeldProbe, kAddSpectralComparison,
                kAddSpectralOverlay, kAddModule});
        // A spatial node under a scripting spectral/spatial node can't be deleted on its own.
        if (record->m_parent != nullptr && IsScriptingSpectralSpatial(*record->m_parent)) {
            remove({kDeleteNode});
        }
        if (record->m_mediator != nullptr && IsInterleaved(*record->m_mediator)) {
            remove({kRunContinuously});
        }
        break;
    case kTypeSpectralSpatialScanNode:
    case kTypeHandHeldProbeScanNode:
        remove({kProperties, kRunContinuously, kAddSpectral, kAddSpectralSpatial, kAddHandHeldProbe,
                kAddSpectralOverlay, kAddSpatialComparison, kAddSpectralComparison, kAddModule});
        break;
    case kTypeProjectNode:
        remove({kRunOnce, kRunContinuously, kDeleteNode, kOpenView});
        break;
    case kTypeSpectralComparisonNode:
    case kTypeSpatialComparisonNode:
    case kTypeSpectralOverlayNode:
    case kTypeBlindSpotReductionNode:
        remove({kRunOnce, kRunContinuously});
        break;
    case kTypeSpectralSpatialScriptingModuleNode:
        remove({kRunContinuously});
        break;
    // Report nodes take no children. The Add Node entry is found by its fixed place, taken out,
    // and its submenu deleted, which also destroys the entry.
    case kTypeWordReportNode: {
        const QList<QAction*> actions = menu->actions();
        if (actions.size() > CViewTreeMenu::kAddNodePosition) {
            QAction* addNode = actions[CViewTreeMenu::kAddNodePosition];
            menu->removeAction(addNode);
            delete addNode->menu();
        }
        remove({kRunOnce, kRunContinuously});
        break;
    }
    default:
        break;
    }
    // A node that holds no scan data has none to show: its entry would only empty the list.
    CViewTreeMenu::EnableCommand(*menu, kNodeScanData, HoldsScanData(record->m_kind));
    const int32_t state = m_controller != nullptr ? m_controller->GetWorkflowState() : 0;
    // A run may be asked for where the project window's Run may (also while the program connects).
    CChildFrame* window = ProjectWindow();
    // With a window, Run counts only when the window says it is enabled; an empty answer counts as
    // not offered. Without a window, only kStateReady offers it.
    const bool runOffered = window != nullptr
                                ? window->IsCommandEnabled(ProjectCommand::kRun) == std::optional<bool>(true)
                                : state == kStateReady;
    if (!runOffered) {
        CViewTreeMenu::EnableCommand(*menu, kRunOnce, false);
        CViewTreeMenu::EnableCommand(*menu, kRunContinuously, false);
    }
    // A run may be using any node of the project in any of its states.
    if (QUIBBStateController::IsRunUsingNodes(state)) {
        CViewTreeMenu::EnableCommand(*menu, kDeleteNode, false);
    }
    // Removals can leave separators next to each other or at an edge, so they are tidied last.
    RemoveDuplicateMenuSeparators(menu.get());
    return menu;
}

void CViewTreeWidget::OnMenuCommand(uint32_t command) {
    using namespace TreeCommand;
    // Commands the tree handles itself; any other non-zero id goes to m_commandRoute when one is
    // set.
    switch (command) {
    case kRunOnce:
        CanRunSelectedNode(false);
        break;
    case kRunContinuously:
        CanRunSelectedNode(true);
        break;
    case kAddSpectral:
        AddNode(kTypeSpectralScanNode);
        break;
    case kAddSpatial:
        AddNode(kTypeSpatialScanNode);
        break;
    case kAddSpectralSpatial:
        AddNode(kTypeSpectralSpatialScanNode);
        break;
    // These go through AddNodeWithView, which opens the settings for every kind; the module and
    // report generator open no view.
    case kAddHandHeldProbe:
        AddNodeWithView(kTypeHandHeldProbeScanNode, true);
        break;
    case kAddSpatialComparison:
        AddNodeWithView(kTypeSpatialComparisonNode, true);
        break;
    case kAddSpectralComparison:
        AddNodeWithView(kTypeSpectralComparisonNode, true);
        break;
    case kAddSpectralOverlay:
        AddNodeWithView(kTypeSpectralOverlayNode, true);
        break;
    case kAddModule:
        AddNodeWithView(kTypeModuleNode, false);
        break;
    case kAddReportGenerator:
        AddNodeWithView(kTypeWordReportNode, false);
        break;
    case kDeleteNode:
        ConfirmAndDeleteSelectedNode();
        break;
    case kSettings:
        OpenNodeOptions(nullptr);
        break;
    case kNodeViews:
        ShowSelectedNodeViews();
        break;
    case kNodeScanData:
        // The node's scan data in the list, the list ready for the keys.
        ShowSelectedNodeScanData();
        if (auto* list = dynamic_cast<QWidget*>(m_scanDataList)) {
            list->setFocus(Qt::OtherFocusReason);
        }
        break;
    case kOpenView: {
        const CTreeItem* selected = GetSelectedTreeNode();
        if (selected == nullptr || selected->m_mediator == nullptr) {
            break;
        }
        if (selected->m_kind == kTypeWordReportNode) {
            OpenReportGenerator();
        } else {
            selected->m_mediator->ViewNode();
        }
        break;
    }
    default:
        if (command != 0 && m_commandRoute) {
            m_commandRoute(command);
        }
        break;
    }
}

void CViewTreeWidget::ShowContextMenu(const QPoint& viewportPoint) {
    if (m_project != nullptr && m_project->IsReportGeneratorOpen()) {
        // Nothing changes the project's nodes under the open report generator, a drop neither.
        if (m_bDropPending) {
            m_bDropPending = false;
            ForgetNodeDrag();
        }
        // A null record gives the notice popup, placed a little to the right of the point.
        std::unique_ptr<QMenu> menu = BuildContextMenu(nullptr);
        QAction* chosen = m_menuRunner(*menu, viewport()->mapToGlobal(viewportPoint + QPoint(10, 0)));
        const uint32_t command = CViewTreeMenu::CommandOf(chosen);
        // Choices from this popup skip OnMenuCommand and go straight to the route.
        if (command != 0 && m_commandRoute) {
            m_commandRoute(command);
        }
        return;
    }
    // A dropped node waiting for a choice gets the drop menu instead of the node popup.
    if (m_bDropPending) {
        ShowDropMenu(viewportPoint);
        return;
    }
    CTreeItem* record = m_records.Find(itemAt(viewportPoint));
    if (record == nullptr) {
        return;
    }
    SelectTreeNode(record);
    std::unique_ptr<QMenu> menu = BuildContextMenu(record);
    QAction* chosen = m_menuRunner(*menu, viewport()->mapToGlobal(viewportPoint));
    const uint32_t command = CViewTreeMenu::CommandOf(chosen);
    // The popup is destroyed before the command runs, so none is left open while the command
    // works.
    menu.reset();
    if (command != 0) {
        OnMenuCommand(command);
    }
}

// --- Mouse ---

void CViewTreeWidget::mousePressEvent(QMouseEvent* event) {
    // The base handling runs first, so Qt's own change of current item comes before ours. Only a
    // left press on a record arms a drag: m_pressItem and m_pressPoint feed the drag threshold in
    // mouseMoveEvent.
    QTreeWidget::mousePressEvent(event);
    if (event->button() != Qt::LeftButton) {
        return;
    }
    m_pressItem = QPersistentModelIndex();
    CTreeItem* record = m_records.Find(itemAt(event->position().toPoint()));
    if (record == nullptr) {
        return;
    }
    m_pressItem = QPersistentModelIndex(indexFromItem(record->m_item));
    m_pressPoint = event->position().toPoint();
    TakeUserSelection(record);
}

// A choice by the user: the node is selected and the list refilled, and m_current is cleared so a
// later SetCurrentNode for the same node acts again.
void CViewTreeWidget::TakeUserSelection(CTreeItem* record) {
    if (record == nullptr) {
        return;
    }
    SelectTreeNode(record);
    record->m_item->setSelected(true);
    ShowSelectedNodeScanData();
    m_current = nullptr;
}

// record must not be null. SetCurrentNode runs after the view opens; for a new node it selects
// again and refreshes the list.
void CViewTreeWidget::OpenNodeView(CTreeItem* record) {
    SelectTreeNode(record);
    QNodeMediator* mediator = record->m_mediator;
    if (mediator == nullptr) {
        return;
    }
    if (record->m_kind == kTypeWordReportNode) {
        OpenReportGenerator();
    } else {
        mediator->ViewNode();
    }
    SetCurrentNode(mediator);
}

// A left double-click on a record opens it and skips the base handler, so Qt's expand or collapse
// on double-click doesn't happen; every other case goes to the base handler.
void CViewTreeWidget::mouseDoubleClickEvent(QMouseEvent* event) {
    CTreeItem* record =
        event->button() == Qt::LeftButton ? m_records.Find(itemAt(event->position().toPoint())) : nullptr;
    if (record == nullptr) {
        QTreeWidget::mouseDoubleClickEvent(event);
        return;
    }
    OpenNodeView(record);
}

// Non-mouse requests use the current item. A mouse request first selects the item under the
// pointer, then shows the menu at that point even when no item is hit.
void CViewTreeWidget::contextMenuEvent(QContextMenuEvent* event) {
    if (event->reason() != QContextMenuEvent::Mouse) {
        ShowKeyboardContextMenu();
        event->accept();
        return;
    }
    const QPoint point = event->pos();
    if (CTreeItem* record = m_records.Find(itemAt(point))) {
        TakeUserSelection(record);
    }
    ShowContextMenu(point);
    event->accept();
}

// Gives an empty point when the current item has no record.
QPoint CViewTreeWidget::KeyboardMenuPoint() const {
    QTreeWidgetItem* item = currentItem();
    if (item == nullptr || m_records.Find(item) == nullptr) {
        return {};
    }
    // For example, with the row starting at x 20 and a 16-pixel icon, the point is at x 44 unless
    // the row ends sooner.
    const QRect rect = visualItemRect(item);
    // Inside the item's label, where a right click on it would land.
    return {std::min(rect.left() + iconSize().width() + 8, rect.right()), rect.center().y()};
}

void CViewTreeWidget::ShowKeyboardContextMenu() {
    // The keyboard's menu belongs to the item the keys are on wherever the pointer rests; an item
    // that only had the focus frame is selected first, as a right click selects it.
    CTreeItem* record = m_records.Find(currentItem());
    // With no current item, the root is used.
    if (record == nullptr) {
        record = GetRootItem();
    }
    if (record != nullptr && !m_bDropPending && !record->m_item->isSelected()) {
        TakeUserSelection(record);
    }
    ShowContextMenu(KeyboardMenuPoint());
}

// --- Keyboard ---

void CViewTreeWidget::TakeKey(QKeyEvent* event) {
    // The keypad flag is masked out, so the keypad's Enter matches like the main Enter.
    const int key = event->key();
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    if (key == Qt::Key_F10 && modifiers == Qt::ShiftModifier) {
        ShowKeyboardContextMenu();
        event->accept();
        return;
    }
    // Enter opens the current node's view as a double-click does.
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && modifiers == Qt::NoModifier) {
        if (CTreeItem* record = m_records.Find(currentItem())) {
            TakeUserSelection(record);
            OpenNodeView(record);
        }
        event->accept();
        return;
    }
    // Qt moves the keyboard's item (arrows, Home/End, Page keys, a typed name) or opens and closes a
    // branch; the item it ends on selected is the user's choice. The keys that choose also select
    // an item they did not move from: the focus frame a Tab left on an unselected item, or the only
    // item of a new project.
    bool chooses = false;
    switch (key) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Space:
    case Qt::Key_Select:
        // These count as choosing only without Ctrl, Alt or Meta.
        chooses = (modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) == 0;
        break;
    default:
        break;
    }
    QTreeWidgetItem* before = currentItem();
    const bool wasSelected = before != nullptr && before->isSelected();
    QTreeWidget::keyPressEvent(event);
    CTreeItem* record = m_records.Find(currentItem());
    if (record == nullptr) {
        return;
    }
    const bool selected = record->m_item->isSelected();
    // For example, Down from A to a selected B passes the first test. Space on an A that was
    // already selected and stays selected chooses nothing new. Space on an A that only had the
    // focus frame leaves A selected, so it is taken.
    if ((record->m_item != before && selected) ||
        (chooses && !(record->m_item == before && wasSelected && selected))) {
        TakeUserSelection(record);
        event->accept();
    }
}

// --- Tool-tips ---

void CViewTreeWidget::mouseMoveEvent(QMouseEvent* event) {
    const QPoint point = event->position().toPoint();
    // During a drag, every move feeds the drag.
    if (m_bDragging) {
        DragNodeTo(point);
        event->accept();
        return;
    }
    // A drag starts once the left button has moved at least the platform's drag distance from a
    // press on a record.
    if ((event->buttons() & Qt::LeftButton) != 0 && m_pressItem.isValid() &&
        (point - m_pressPoint).manhattanLength() >= QApplication::startDragDistance()) {
        BeginNodeDrag(point);
        event->accept();
        return;
    }
    QTreeWidget::mouseMoveEvent(event);
    QTreeWidgetItem* item = itemAt(point);
    CTreeItem* record = m_records.Find(item);
    // The tip shows only over the icon, an 8-pixel gap and the text, not over the blank rest of
    // the row.
    bool overLabel = false;
    if (record != nullptr) {
        const QRect cell = visualItemRect(item);
        const int labelWidth = iconSize().width() + 8 + fontMetrics().horizontalAdvance(item->text(0));
        overLabel = point.x() >= cell.left() && point.x() < cell.left() + labelWidth;
    }
    if (!overLabel) {
        HideToolTip();
        return;
    }
    // Same item: the running timer and the current tip are left alone.
    if (record == m_tipItem) {
        return;
    }
    m_tipItem = record;
    const QString label =
        record->m_mediator != nullptr ? CodePageToQString(record->m_mediator->GetLabel()) : QString();
    m_tipText = WrapToWidth(label, QToolTip::font(), kTipMaxWidth);
    // A node without a label gets its own background, so an empty tip is still visible.
    m_tipColour = label.isEmpty() ? kEmptyTipBackground : kTipBackground;
    m_tipPoint = event->globalPosition().toPoint();
    // The old tip hides at once, and the new one waits for the timer.
    QToolTip::hideText();
    m_tipTimer.start();
}

void CViewTreeWidget::leaveEvent(QEvent* event) {
    HideToolTip();
    QTreeWidget::leaveEvent(event);
}

void CViewTreeWidget::HideToolTip() {
    m_tipTimer.stop();
    m_tipItem = nullptr;
    m_tipText.clear();
    QToolTip::hideText();
}

// The palette is set on QToolTip as a whole before showing, and the tip stays for ten times the
// delay.
void CViewTreeWidget::ShowToolTipNow() {
    QPalette palette = QToolTip::palette();
    palette.setColor(QPalette::ToolTipBase, ColorRefToQColor(m_tipColour));
    palette.setColor(QPalette::ToolTipText, Qt::black);
    QToolTip::setPalette(palette);
    QToolTip::showText(m_tipPoint, m_tipText, this, QRect(), 10 * kTipDelayMs);
}

// A scan kind is empty with no scan data, and a two-source kind is empty when either compared scan
// is missing. Every other kind, or a record without a mediator, is not empty.
bool CViewTreeWidget::IsNodeEmpty(const CTreeItem& record) {
    QNodeMediator* mediator = record.m_mediator;
    if (mediator == nullptr) {
        return false;
    }
    if (IsScanKind(record.m_kind)) {
        return mediator->GetScanDataCount() == 0;
    }
    if (IsTwoSourceKind(record.m_kind)) {
        return mediator->GetComparedScan(true) == nullptr || mediator->GetComparedScan(false) == nullptr;
    }
    return false;
}

// Takes a null tree, and gives 0 when there is no project or scan engine link.
int32_t CViewTreeWidget::ProjectWorkflowState(const CViewTreeWidget* tree) {
    TfrmMainApp* project = tree != nullptr ? tree->GetProject() : nullptr;
    QScanEngineLink* engine = project != nullptr ? project->GetMainFrame().GetScanEngineLink() : nullptr;
    return engine != nullptr ? engine->GetWorkflowState() : 0;
}

} // namespace orv
