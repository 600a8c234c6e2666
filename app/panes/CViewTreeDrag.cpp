// The project tree's own drag of a node: a copy or move of the node's subtree onto another node of
// the same project, chosen from popup 5 when the button goes up over a target that takes it.

#include "app/panes/CViewTreeMenu.h"
#include "app/panes/CViewTreeWidget.h"
#include "core/TypeIds.h"
#include "platform/ui/Prompt.h"
#include "project/nodes/QNodeMediator.h"
#include "project/nodes/QScanEngineLink.h"
#include "project/workspace/TfrmMainApp.h"
#include "project/workspace/TfrmProjectView.h"
#include "protocol/QUIBBStateController.h"

#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace orv {
namespace {

// The controller states in which a run uses its node (detection up to the scan's end).
// Where the picture stands from the cursor's tip.
const QPoint kPictureOffset(12, 8);

// Runs a node drag from press to drop. BeginNodeDrag turns the remembered press item into the
// dragged item and builds its picture, DragNodeTo tracks the target and whether it may take the
// node on each move, and EndNodeDrag marks the drop pending and hands over to ShowContextMenu.
// ShowDropMenu then offers popup 5 and lets CopyDraggedNode copy or move the subtree. The drag
// state (m_dragItem, m_dropTarget, m_bDropAllowed, m_bDragging) lives in persistent indexes, so a
// node deleted mid-drag is seen as gone. StopNodeDrag ends the picture and mouse grab but keeps
// the item and target for the menu, and ForgetNodeDrag clears them afterwards.
bool IsScanNodeKind(uint16_t kind) {
    return kind == kTypeSpectralScanNode || kind == kTypeSpatialScanNode ||
           kind == kTypeSpectralSpatialScanNode || kind == kTypeHandHeldProbeScanNode;
}

} // namespace

// Project and module nodes take any node, and a Word report node may drop only onto a scan node.
// Every other pair is listed per target: a spatial scan node may drop onto a spectral scan node,
// but a spectral scan node onto a spatial scan node falls outside its two kinds and is refused.
bool CViewTreeWidget::IsDropAllowed(uint16_t targetKind, uint16_t draggedKind) {
    if (targetKind == kTypeProjectNode || targetKind == kTypeModuleNode) {
        return true;
    }
    if (draggedKind == kTypeWordReportNode) {
        return IsScanNodeKind(targetKind);
    }
    switch (targetKind) {
    case kTypeSpectralScanNode:
        return draggedKind == kTypeSpatialScanNode || draggedKind == kTypeSpectralComparisonNode ||
               draggedKind == kTypeSpectralOverlayNode;
    case kTypeSpatialScanNode:
        return draggedKind == kTypeSpatialComparisonNode || draggedKind == kTypeBlindSpotReductionNode;
    case kTypeSpectralSpatialScanNode:
    case kTypeHandHeldProbeScanNode:
        return draggedKind == kTypeSpatialScanNode;
    default:
        return false;
    }
}

CTreeItem* CViewTreeWidget::RecordAt(const QPersistentModelIndex& index) const {
    // A persistent index turns invalid once its item is removed, so a deleted node reads as null
    // here.
    return index.isValid() ? m_records.Find(itemFromIndex(index)) : nullptr;
}

void CViewTreeWidget::BeginNodeDrag(const QPoint& viewportPoint) {
    CTreeItem* dragged = RecordAt(m_pressItem);
    // The press is used once: a second call without a new press finds no item and does nothing.
    m_pressItem = QPersistentModelIndex();
    if (dragged == nullptr) {
        return;
    }
    // The view's own press-and-move selection and auto-scrolling end here: the drag owns the mouse.
    stopAutoScroll();
    setState(NoState);
    HideToolTip();
    m_dragItem = QPersistentModelIndex(indexFromItem(dragged->m_item));
    m_draggedKind = dragged->m_kind;
    m_dropTarget = QPersistentModelIndex();
    m_bDropAllowed = false;
    m_bDropPending = false;
    m_bDragging = true;

    // The item's picture and label as the tree draws them, without the selection's colours.
    const int iconSide = iconSize().height();
    // The picture is as tall as the row, never less than the icon. For a 16-pixel icon and an
    // 80-pixel label it is 106 wide, and the label starts at 22, 6 pixels past the icon.
    const int height = std::max(visualItemRect(dragged->m_item).height(), iconSide);
    const QRect rect(0, 0, iconSide + 10 + fontMetrics().horizontalAdvance(dragged->m_item->text(0)), height);
    QPixmap picture(rect.size());
    picture.fill(Qt::white);
    {
        QPainter painter(&picture);
        const QIcon icon = dragged->m_item->icon(0);
        icon.paint(&painter, QRect(2, (rect.height() - iconSide) / 2, iconSide, iconSide));
        painter.setPen(Qt::black);
        painter.setFont(font());
        painter.drawText(QRect(iconSide + 6, 0, rect.width() - iconSide - 6, rect.height()),
                         Qt::AlignVCenter | Qt::AlignLeft, dragged->m_item->text(0));
    }
    // Made once and reused by later drags. Being transparent to the mouse and shown without
    // activating, it takes neither the pointer nor the focus from the tree.
    if (m_dragPicture == nullptr) {
        m_dragPicture = std::make_unique<QLabel>(nullptr, Qt::ToolTip | Qt::FramelessWindowHint);
        m_dragPicture->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_dragPicture->setAttribute(Qt::WA_ShowWithoutActivating);
        m_dragPicture->setWindowOpacity(0.8);
    }
    m_dragPicture->setPixmap(picture);
    m_dragPicture->resize(picture.size());
    // Stays hidden until DragNodeTo finds a target that takes the node.
    m_dragPicture->hide();
    if (isVisible()) {
        // The grab sends every move and the release to the viewport, even outside the tree, until
        // StopNodeDrag releases it; only a visible widget can grab.
        viewport()->grabMouse();
    }
    DragNodeTo(viewportPoint);
}

void CViewTreeWidget::MoveDragPicture(const QPoint& viewportPoint) {
    if (m_dragPicture != nullptr) {
        m_dragPicture->move(viewport()->mapToGlobal(viewportPoint) + kPictureOffset);
    }
}

void CViewTreeWidget::DragNodeTo(const QPoint& viewportPoint) {
    CTreeItem* dragged = RecordAt(m_dragItem);
    if (dragged == nullptr) {
        // The dragged node went (a delete from elsewhere): the drag ends with it.
        StopNodeDrag();
        ForgetNodeDrag();
        return;
    }
    // Null over empty space, which clears the target and its highlight.
    CTreeItem* target = m_records.Find(itemAt(viewportPoint));
    // Highlighting, expanding and scrolling happen only when the target changes, not on every
    // move.
    if (target != RecordAt(m_dropTarget)) {
        m_dropTarget = target != nullptr ? QPersistentModelIndex(indexFromItem(target->m_item))
                                         : QPersistentModelIndex();
        m_dropHighlight = m_dropTarget;
        viewport()->update();
        if (target != nullptr) {
            target->m_item->setExpanded(true);
            // The item above the target, or its parent, is scrolled into view first, so that the
            // target is shown with what precedes it.
            CTreeItem* before = GetRelatedItem(target, kPrevious);
            if (before == nullptr) {
                before = target->m_parent;
            }
            if (before != nullptr) {
                scrollToItem(before->m_item);
            }
            scrollToItem(target->m_item);
        }
    }
    // Recomputed on every move, so it always describes the current target.
    m_bDropAllowed = target != nullptr && IsDropAllowed(target->m_kind, m_draggedKind);
    MoveDragPicture(viewportPoint);
    if (m_dragPicture != nullptr) {
        m_dragPicture->setVisible(m_bDropAllowed && isVisible());
    }
}

void CViewTreeWidget::StopNodeDrag() {
    if (m_dragPicture != nullptr) {
        m_dragPicture->hide();
    }
    // Releases the grab only when the viewport holds it, so other grabs are left alone.
    if (QWidget::mouseGrabber() == viewport()) {
        viewport()->releaseMouse();
    }
    m_bDragging = false;
    ClearDropHighlight();
}

void CViewTreeWidget::ForgetNodeDrag() {
    m_dragItem = QPersistentModelIndex();
    m_dropTarget = QPersistentModelIndex();
    m_bDropAllowed = false;
    m_draggedKind = 0;
}

void CViewTreeWidget::ClearDropHighlight() {
    if (m_dropHighlight.isValid()) {
        m_dropHighlight = QPersistentModelIndex();
        viewport()->update();
    }
}

void CViewTreeWidget::EndNodeDrag(const QPoint& viewportPoint) {
    // A last move takes the target under the release point. When the dragged node has gone, that
    // call has already ended the drag and m_bDragging is false.
    DragNodeTo(viewportPoint);
    if (!m_bDragging) {
        return;
    }
    CTreeItem* dragged = RecordAt(m_dragItem);
    CTreeItem* target = RecordAt(m_dropTarget);
    const bool allowed = m_bDropAllowed;
    StopNodeDrag();
    // Dropping on empty space or on the dragged node itself does nothing.
    if (target == nullptr || target == dragged) {
        ForgetNodeDrag();
        return;
    }
    // The target opens even when the drop is refused.
    target->m_item->setExpanded(true);
    if (!allowed) {
        ForgetNodeDrag();
        return;
    }
    m_bDropPending = true;
    ShowContextMenu(viewportPoint);
}

void CViewTreeWidget::mouseReleaseEvent(QMouseEvent* event) {
    // Any release forgets the press, so a later move cannot start a drag from it.
    m_pressItem = QPersistentModelIndex();
    if (m_bDragging && event->button() == Qt::LeftButton) {
        EndNodeDrag(event->position().toPoint());
        event->accept();
        return;
    }
    QTreeWidget::mouseReleaseEvent(event);
}

void CViewTreeWidget::keyPressEvent(QKeyEvent* event) {
    // Escape cancels the drag outright; other keys, and every key outside a drag, go to TakeKey.
    if (m_bDragging && event->key() == Qt::Key_Escape) {
        StopNodeDrag();
        ForgetNodeDrag();
        event->accept();
        return;
    }
    TakeKey(event);
}

void CViewTreeWidget::ShowDropMenu(const QPoint& viewportPoint) {
    m_bDropPending = false;
    CTreeItem* dragged = RecordAt(m_dragItem);
    CTreeItem* target = RecordAt(m_dropTarget);
    if (dragged != nullptr && target != nullptr) {
        // A target inside the dragged node's own branch gets a prompt instead of the menu.
        if (IsInSubtree(target, dragged)) {
            ShowPrompt(kDropIntoOwnBranchText, "", PromptButtons::Ok, PromptIcon::None);
        } else {
            std::unique_ptr<QMenu> menu = CViewTreeMenu::BuildPopup(CViewTreeMenu::kCopyMovePopup);
            QAction* chosen = m_menuRunner(*menu, viewport()->mapToGlobal(viewportPoint));
            const uint32_t command = CViewTreeMenu::CommandOf(chosen);
            // The menu goes before copying starts; only its three copy and move commands act, and
            // a dismissed menu yields none of them.
            menu.reset();
            if (command == TreeCommand::kCopyNodeWithSettings ||
                command == TreeCommand::kCopyNodeWithSettingsAndData || command == TreeCommand::kMoveNode) {
                CopyDraggedNode(command);
            }
        }
    }
    // The drag is forgotten whatever was chosen, and the selected node's scan data is shown again.
    ForgetNodeDrag();
    ShowSelectedNodeScanData();
}

bool CViewTreeWidget::IsSubtreeScanning(CTreeItem* item) const {
    std::vector<QNodeMediator*> subtree;
    if (item->m_mediator != nullptr) {
        subtree.push_back(item->m_mediator);
    }
    CollectSubtreeNodes(item, subtree);
    // Without a controller the mediators' word is taken as it stands.
    const bool running =
        m_controller == nullptr || QUIBBStateController::IsWorkflowActive(m_controller->GetWorkflowState());
    for (QNodeMediator* mediator : subtree) {
        if (mediator->IsScanInProgress() || (running && mediator->IsScanning())) {
            return true;
        }
    }
    return false;
}

void CViewTreeWidget::RelinkMovedNodes(CTreeItem* moved) {
    // The nodes that went live on in their copies: every report generator of the project that
    // reported one of them reports its copy.
    std::map<int32_t, int32_t> copies;
    // The moved node heads the list even without a mediator; the loop below skips null entries.
    std::vector<QNodeMediator*> subtree{moved->m_mediator};
    CollectSubtreeNodes(moved, subtree);
    for (QNodeMediator* mediator : subtree) {
        if (mediator != nullptr && mediator->IsSettingsCopied()) {
            // Maps each original node's ID to its copy's ID. For example, node 12 copied as node
            // 40 gives 12 → 40, so a report buffer naming node 12 is changed to name 40.
            copies[static_cast<int32_t>(mediator->GetSettingsSourceID())] =
                static_cast<int32_t>(mediator->GetNodeID());
        }
    }
    m_records.ForEach([&copies](CTreeItem& record) {
        if (record.m_kind != kTypeWordReportNode || record.m_mediator == nullptr) {
            return;
        }
        std::vector<_ReportGeneratorDataBuffer> buffers = record.m_mediator->GetReportBuffers();
        bool relinked = false;
        for (_ReportGeneratorDataBuffer& buffer : buffers) {
            const auto copy = copies.find(buffer.m_NodeId);
            if (copy != copies.end()) {
                buffer.m_NodeId = copy->second;
                relinked = true;
            }
        }
        // Buffers are written back only for reports where at least one entry changed.
        if (relinked) {
            record.m_mediator->SetReportBuffers(std::move(buffers));
        }
    });
}

bool CViewTreeWidget::CopyDraggedNode(uint32_t command) {
    CTreeItem* dragged = RecordAt(m_dragItem);
    CTreeItem* target = RecordAt(m_dropTarget);
    // Checked again because the modal menu ran in between and the tree may have changed.
    if (dragged == nullptr || target == nullptr || IsInSubtree(target, dragged)) {
        return false;
    }
    const bool move = command == TreeCommand::kMoveNode;
    // Only a move is refused while the branch scans; a copy leaves the original in place.
    if (move && IsSubtreeScanning(dragged)) {
        ShowPrompt(QUIBBStateController::kScanInProgressText, "", PromptButtons::Ok, PromptIcon::Warning);
        return false;
    }
    // Both the with-data copy and the move carry the scan data.
    const bool withData = command != TreeCommand::kCopyNodeWithSettings;
    // A copy or move that is undone again leaves the project as it was: unmarked.
    TfrmProjectView::MarkHold hold(GetNodeContainer());
    std::string failure;
    if (!CopyNodeSubtree(target, dragged, withData, &failure)) {
        if (!failure.empty()) {
            ShowPrompt(failure, "", PromptButtons::Ok, PromptIcon::Warning);
        }
        return false;
    }
    // The new copy is read as the target's last child.
    CTreeItem* copy = m_records.Find(target->m_item->child(target->m_item->childCount() - 1));
    // Reports copied with their nodes report the copies. Only the new subtree is relinked: the
    // reports that were there before keep what they report.
    if (withData) {
        RelinkCopiedReportNodes(copy);
    }
    if (move) {
        // The copy is whole: only now may the original go. Should the project refuse (it has told
        // the user why), the copy goes again and the move has changed nothing.
        TfrmProjectView* container = GetNodeContainer();
        if (container == nullptr || !container->DeleteNode(dragged)) {
            if (container != nullptr) {
                container->DeleteNode(copy);
            }
            return false;
        }
        RelinkMovedNodes(copy);
        SelectTreeNode(copy);
        m_current = nullptr;
    }
    // Reached only on success; every failed path returns first and leaves the hold to undo the
    // mark.
    hold.Keep();
    return true;
}

} // namespace orv
