/*
 * Helpers that a result view's drag handlers use. Both dragged-row helpers read the row through
 * CViewList::GetDraggedScanData, so a list of any other type reports that no row is dragged. Both
 * answer helpers accept only Qt::CopyAction and ignore every other action.
 */
#include "views/spectral/ViewScanDrop.h"

#include "app/controls/ClipboardFormats.h"
#include "app/panes/CViewList.h"
#include "project/nodes/QNodeMediator.h"
#include "project/workspace/TfrmMainApp.h"

#include <QDragMoveEvent>
#include <QDropEvent>

namespace orv::view_scan_drop {

bool IsFormatOffered(TfrmMainApp* project, const QMimeData* data) {
    return project != nullptr && IsAnyFormatAvailable(project->GetClipboardHelpers(), data);
}

bool IsDraggedScanOf(QScanDataList* list, TfrmMainApp* project, uint16_t nodeKind) {
    auto* rows = dynamic_cast<CViewList*>(list);
    QNodeMediator* source = nullptr;
    int32_t scanId = -1;
    // scanId is filled only because GetDraggedScanData requires it; the test looks at the source
    // node alone.
    return rows != nullptr && project != nullptr && rows->GetDraggedScanData(source, scanId) &&
           project->IsNodeMediatorInProject(source) && source->GetKind() == nodeKind;
}

bool TakeDraggedScan(QScanDataList* list,
                     const std::function<void(QNodeMediator* source, int32_t scanId)>& take) {
    auto* rows = dynamic_cast<CViewList*>(list);
    QNodeMediator* source = nullptr;
    int32_t scanId = -1;
    if (rows == nullptr || !rows->GetDraggedScanData(source, scanId)) {
        return false;
    }
    take(source, scanId);
    return true;
}

void AnswerMove(QDragMoveEvent& event, Qt::DropAction action) {
    // A move is ignored, and so refused at this position, when the view answers with another
    // action or when the drag's source does not allow a copy.
    if (action == Qt::CopyAction && (event.possibleActions() & Qt::CopyAction) != 0) {
        event.setDropAction(Qt::CopyAction);
        event.accept();
    } else {
        event.ignore();
    }
}

void AnswerDrop(QDropEvent& event, Qt::DropAction action, const std::function<void()>& drop,
                const std::function<void(const std::exception& failure)>& failed) {
    if (action != Qt::CopyAction) {
        event.ignore();
        return;
    }
    // A std::exception thrown by drop goes to failed instead of escaping into Qt's event handling,
    // and the event is still accepted as a copy below.
    try {
        drop();
    } catch (const std::exception& failure) {
        failed(failure);
    }
    event.setDropAction(Qt::CopyAction);
    event.accept();
}

} // namespace orv::view_scan_drop
